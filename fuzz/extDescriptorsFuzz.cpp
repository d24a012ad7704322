// Fuzz target for the configuration descriptors an extension type hands the
// program (JSON: lists and nested configs with typed defaults).
//
// Whatever loads must become option descriptors and give each value's text,
// integer, number and truth without undefined behaviour. Built by
// scripts/fuzz.sh, not by CI.
#include "extensions/common/configDescriptors.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ext::configDescriptors_t descriptors(nullptr, text.c_str());
    if (!descriptors.isLoaded())
        return 0;
    // Every value read every way, down the tree.
    const auto readAll = [](const ext::configElemVal& value) {
        (void)value.toString();
        (void)value.toInt();
        (void)value.toDouble();
        (void)value.toBool();
    };
    std::vector<std::shared_ptr<ext::configElement>> pending = descriptors.configs;
    while (!pending.empty()) {
        const std::shared_ptr<ext::configElement> element = pending.back();
        pending.pop_back();
        readAll(element->value);
        pending.insert(pending.end(), element->children.begin(), element->children.end());
    }
    for (const auto& list : descriptors.lists)
        for (const auto& item : list->items)
            readAll(item.value);
    (void)descriptors.getTypesAndIds(true);
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("fuzz");
    kvOptions::kvOptDescriptors options{std::weak_ptr<kvOptions::optionsInterface>(holder)};
    descriptors.addToOptDescriptors({}, &options, "fuzz", "dopt.");
    return 0;
}
