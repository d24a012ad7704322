#pragma once
// A descriptor set whose values live in the test's own map, read and written
// through the set-wide text and flag accessors, as a device's parameter tree
// keeps its values.
#include "options/kvOptDescriptors.h"

#include <map>
#include <memory>
#include <string>

namespace configTest {

struct mapSet {
    mapSet() {
        set->setOwner(kvOptions::ownerInterface, "testSet");
        set->setTextGetter([this](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*) {
            return values[d->shortKey()];
        });
        set->setTextSetter(
            [this](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*, const std::string& text) {
                values[d->shortKey()] = text;
                ++writes;
            });
        set->setBoolGetter([this](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*) {
            return values[d->shortKey()] == "1";
        });
        set->setBoolSetter([this](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*, bool on) {
            values[d->shortKey()] = on ? "1" : "0";
            ++writes;
        });
    }
    kvOptions::kvOptionDescriptor& add(const std::string& page, const std::string& key, int type = kvOptions::dvtString,
                                       const std::string& group = {}) {
        auto d = set->newDescriptor(false);
        d->setPage(page).setKey(key).setCaption("Caption " + key).setValueType(type).setGroup(group).setOrder(order++);
        return *d;
    }

    std::shared_ptr<kvOptions::kvOptDescriptors> set = std::make_shared<kvOptions::kvOptDescriptors>(nullptr);
    std::map<std::string, std::string> values;
    int writes = 0;
    int order = 0;
};

} // namespace configTest
