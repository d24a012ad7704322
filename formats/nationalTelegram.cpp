#include "formats/nationalTelegram.h"

#include "formats/telegramHeadTail.h"
#include "appCore/sessionOptionsTarget.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "utilities/textMacros.h"

namespace formats {

std::shared_ptr<kvOptions::kvOptDescriptors>
nationalTelegram::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    auto set = newConfigDescriptors(options, "1. Saving", group_, ownerClass_);
    if (set)
        declareHeadTailOptions(*set, ownerClass_, 40);
    return set;
}

void nationalTelegram::declareWord(const kvApp::sessionOptionsTarget& target,
                                   const std::string& page, const char* key, const char* word,
                                   bool translated) const {
    std::string text = word;
    if (translated && target.translator)
        text = target.translator->translate(dt::trString(word, ownerClass_));
    declareSessionOption(target, page, ownerClass_, [&](kvOptions::kvOptionDescriptor& d) {
        d.setKey(key)
            .setValueType(kvOptions::dvtString)
            .setGroup(std::string())
            .setOrder(10)
            .setCaption("Telegramm header text")
            .setDefaultString(text);
    });
}

} // namespace formats
