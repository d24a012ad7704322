// Program entry. Until the application object exists the program only
// identifies itself.
#include <cstdio>

int main() {
    std::printf("Kestrovin %s\n", KV_VERSION);
    return 0;
}
