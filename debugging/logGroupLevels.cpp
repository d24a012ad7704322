#include "debugging/logGroupLevels.h"

#include "logControl/logGroup.h"
#include "options/kvOptionsHolder.h"

namespace {
const char* const levelKeyPrefix = "logGroup.";
}

bool loadLogGroupLevels(kvOptions::optionsInterface* appOptions) {
    if (appOptions == nullptr)
        return false;
    for (logGroup_t* group : logGroups().groups()) {
        const int64_t stored =
            appOptions->getLLong(levelKeyPrefix + group->code(), static_cast<int64_t>(group->defaultLevel()));
        group->setLevel(static_cast<int32_t>(stored));
    }
    return true;
}

bool saveLogGroupLevels(kvOptions::optionsInterface* appOptions) {
    if (appOptions == nullptr)
        return false;
    for (logGroup_t* group : logGroups().groups())
        appOptions->setLLong(levelKeyPrefix + group->code(), group->level());
    return true;
}
