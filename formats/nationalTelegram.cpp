#include "formats/nationalTelegram.h"

#include "application/core/kvApplication.h"
#include "formats/telegramHeadTail.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"

namespace formats {

std::shared_ptr<kvOptions::kvOptDescriptors>
nationalTelegram::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    auto set = newConfigDescriptors(options, "1. Saving", group_, ownerClass_);
    if (set)
        declareHeadTailOptions(*set, ownerClass_, 40);
    return set;
}

void nationalTelegram::declareWord(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                                   const std::string& page, const char* key, const char* word,
                                   bool translated) const {
    std::string text = word;
    if (translated && session && session->getApp())
        text = session->getApp()->translate(dt::trString(word, ownerClass_));
    declareSessionOption(session, page, ownerClass_, [&](kvOptions::kvOptionDescriptor& d) {
        d.setKey(key)
            .setValueType(kvOptions::dvtString)
            .setGroup(std::string())
            .setOrder(10)
            .setCaption("Telegramm header text")
            .setDefaultString(text);
    });
}

} // namespace formats
