// Program entry. Until the application object exists the program only
// identifies itself and its build.
#include "utilities/buildInfo.h"

#include <cstdio>

int main() {
    std::printf("Kestrovin %s\n%s\n", kvUtils::fullVersionText().c_str(), kvUtils::buildCompilerText().c_str());
    return 0;
}
