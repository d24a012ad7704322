#pragma once
// The e-mail target: collects the produced files into e-mails (text, attached,
// one e-mail per file or one for all) and sends them one at a time through
// the mail sender component chosen by the step's profile. A recipient the
// server refuses costs only that recipient its e-mails; a Retry sends each
// e-mail only to those that lack it.
#include "mailSender/email.h"
#include "reports/targets/targetBase.h"

#include <memory>
#include <string>
#include <utility>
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
    // A closed e-mail and the files it carries, which name it to the operator.
    struct finishedEmail_t {
        std::shared_ptr<mail::email> email; // empty once every recipient has it
        std::vector<std::string> files;
    };

    std::string expandText(const std::string& text) const;
    std::string converted(const std::string& text) const;
    void beginEmail();
    void finishEmail();
    void attachData(const targetData_t& data, const std::string& content);
    // Each refused address with the server's answer, then which recipients
    // lack which files.
    void nameUndelivered(errRet& result, const std::vector<std::pair<std::string, std::string>>& refused,
                         const std::string& namedAlready) const;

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
    std::vector<std::string> currentFiles_;
    std::vector<finishedEmail_t> finishedEmails_;
};

} // namespace reports
