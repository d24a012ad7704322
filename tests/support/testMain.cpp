// The main of every test executable. The process takes its locale from the
// environment, as the program does once its GUI toolkit starts, so that a run
// of the suite under a locale with a decimal comma (scripts/test.sh) shows any
// number text that follows the locale.
#include "support/runSelectedTests.h"

#include <gmock/gmock.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleMock(&argc, argv);
    return kvTest::runSelectedTests();
}
