#pragma once
// Named sets of log groups, so the log configuration can change the levels
// of a whole area of the program at once.
#include "utilities/trString.h"

#include <string>
#include <vector>

struct logGroupSet_t {
    dt::trString title;
    std::vector<std::string> codes; // member group codes; a code may name no registered group
};

// A fresh copy of the table on every call.
std::vector<logGroupSet_t> loggingGroupSets();
