#pragma once
// A descriptor set whose values live in the test's own map, read and written
// through the set-wide text and flag accessors, as a device's parameter tree
// keeps its values.
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"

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

// A descriptor set over an options holder of its own, as a hardware set keeps
// its options: stores run the options' change hooks.
struct holderSet {
    holderSet() { set->setOwner(kvOptions::ownerInterface, "holderSet"); }
    // A text option whose stored value starts as value.
    kvOptions::kvOptionDescriptor& add(const std::string& page, const std::string& key, const std::string& value,
                                       int type = kvOptions::dvtString) {
        if (type == kvOptions::dvtBool)
            holder->setBool(key, value == "1", false);
        else if (type == kvOptions::dvtInteger)
            holder->setLLong(key, kvUtils::parseInteger(value).value_or(0));
        else
            holder->setString(key, value, false);
        auto d = set->newDescriptor(false);
        d->setPage(page).setKey(key).setCaption("Caption " + key).setValueType(type).setOrder(order++);
        return *d;
    }
    std::string value(const std::string& key) { return set->getValueText(set->findByShortKey(key)); }

    std::shared_ptr<kvOptions::kvOptionsHolder> holder = std::make_shared<kvOptions::kvOptionsHolder>("holderSet");
    std::shared_ptr<kvOptions::kvOptDescriptors> set = std::make_shared<kvOptions::kvOptDescriptors>(
        std::weak_ptr<kvOptions::optionsInterface>(holder));
    int order = 0;
};

} // namespace configTest
