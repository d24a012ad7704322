#include "formats/telegramHeadTail.h"

#include "formats/fmtIOContext.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

namespace formats {

void declareHeadTailOptions(kvOptions::kvOptDescriptors& set, const std::string& ownerClass, int32_t order,
                            const std::string& group) {
    for (const auto& [key, offset, caption] :
         {std::tuple{"hdr-b", 0, "Head text"}, {"hdr-e", 2, "Tail text"}})
        set.newDescriptor()
            ->setPage("2. Telegram headers")
            .setGroup(group)
            .setOwnerClass(ownerClass)
            .setOrder(order + offset)
            .setKey(key)
            .setValueType(kvOptions::dvtString)
            .setCaption(caption)
            .setDefaultString(std::string())
            .setMultiLine(true)
            .setButtonCaption("Edit...")
            .setActionKind("maskMultiline");
}

std::string headTailText(const fmtIOContext_t& context, const char* key) {
    const auto& configuration = context.getConfigOptions();
    if (!configuration)
        return {};
    const std::string text = configuration->getString(key, std::string());
    return text.empty() ? text : context.expandTemplate(text);
}

} // namespace formats
