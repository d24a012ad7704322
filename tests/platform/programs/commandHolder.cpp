// Starts the command given as its one argument as the station starts a
// script's command, then waits to be killed: a program whose end nobody asked
// for and that ends nothing itself.
#include "platform/commandGroups.h"

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    if (platform::startCommand(argv[1], -1, -1, -1, 1000).pid < 0)
        return 1;
    for (;;)
        ::pause();
}
