#include "logControl/logGroup.h"

#include <algorithm>
#include <cstdio>

logGroup_t::logGroup_t(std::string code, std::string title, int32_t level)
    : level_(level), defaultLevel_(level), code_(std::move(code)), title_(std::move(title)) {
    logGroups().add(this);
}

logGroup_t::~logGroup_t() {
    logGroups().remove(this);
}

logGroup_t* logGroupsRegistry::find(const std::string& code) const {
    for (logGroup_t* g : groups_)
        if (g->code() == code)
            return g;
    return nullptr;
}

bool logGroupsRegistry::add(logGroup_t* group) {
    if (find(group->code()) != nullptr) {
        // Static initialisation: the logger does not exist yet, stderr is all there is.
        std::fprintf(stderr, "log group code \"%s\" registered twice; second one ignored\n",
                     group->code().c_str());
        return false;
    }
    groups_.push_back(group);
    return true;
}

void logGroupsRegistry::remove(logGroup_t* group) {
    groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}

logGroupsRegistry& logGroups() {
    static logGroupsRegistry registry;
    return registry;
}
