// Runs the script text given as its first argument as the station runs a
// script, its log in the file given as the second, and writes what the
// script returned to its standard output: for the tests that start it from a
// folder of their own, where the command reaper beside it is missing or
// cannot be run.
#include "logControl/processLogger.h"
#include "luascript/exec/scriptExecContext.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    if (!kvLog::initProcessLogger(argv[2], kvLog::verbose))
        return 3;
    const std::string text = argv[1];
    int code = 0;
    {
        luascript::scriptExecContext context(luascript::scriptRunServices_t{});
        context.setScriptText(&text);
        context.setTimeLimit(20000);
        const errRet result = context.exec({}, nullptr);
        if (result.records.size() == 1)
            std::fputs(result.records[0].text.text.c_str(), stdout);
        else
            code = 1;
    }
    kvLog::shutdownProcessLogger();
    return code;
}
