#pragma once
// What the storm, layer and ground-layer telegrams share: their
// configuration options (name and exportable in the telegram's group, the
// head and tail texts) and the first word of the telegram, an option of
// every meteo session.
#include "formats/formatBase.h"

#include <memory>
#include <string>

namespace formats {

class nationalTelegram : public formatBase {
public:
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;

protected:
    // ownerClass: the format's class name; group: its configuration options' group.
    nationalTelegram(const char* ownerClass, const char* group) : ownerClass_(ownerClass), group_(group) {}

    // The session's first word of the telegram on the page given, its
    // default translated in the format's context when asked.
    void declareWord(const kvApp::sessionOptionsTarget& target,
                     const std::string& page, const char* key, const char* word, bool translated) const;

    const char* ownerClass_;
    const char* group_;
};

} // namespace formats
