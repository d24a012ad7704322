#pragma once
// The e-mail target: collects the produced files into e-mails (text, attached,
// one e-mail per file or one for all) and sends them one at a time through
// the mail sender component chosen by the step's profile.
#include "mailSender/email.h"
#include "reports/targets/targetBase.h"

#include <memory>
#include <string>
#include <vector>

namespace mail {
class mailSender;
}

namespace reports {

class targetEMail : public targetBase {
public:
    static constexpr const char* trContext = "reports::targetEMail";
    static constexpr uint32_t completionPollMs = 50;
    static constexpr size_t textChunk = 4096;

    using targetBase::targetBase;

    errRet initialize() override;
    errRet dataIncoming(targetData_t& data) override;
    errRet complete() override;

private:
    std::string expandText(const std::string& text) const;
    std::string converted(const std::string& text) const;
    void beginEmail();
    void finishEmail();
    void attachData(const targetData_t& data, const std::string& content);

    std::shared_ptr<mail::mailSender> mailSender_;
    std::string subjectTemplate_;
    std::vector<mail::address_t> recipients_;
    bool dataAsText_ = false;
    bool dataAsAttachment_ = false;
    bool emailPerData_ = false;
    std::string preTextTemplate_;
    std::string postTextTemplate_;
    std::shared_ptr<mail::email> currentEmail_;
    std::string bodyText_;
    std::vector<std::shared_ptr<mail::email>> finishedEmails_;
};

} // namespace reports
