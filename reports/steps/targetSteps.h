#pragma once
// The steps that deal with targets: the e-mail and folder steps open one, the
// completion step completes the one a named opening step made.
#include "reports/steps/stepBase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvOptions {
class tableDescriptorHandlerStd;
}

namespace reports {

class stepAddEmail : public stepBase {
public:
    static constexpr const char* ownerClass = "reports::stepAddEmail";
    static constexpr const char* profileKey = "mail-profile";
    static constexpr const char* subjectKey = "mail-subject";
    // Stored as written here and shown, and sent, in the station's language.
    static constexpr const char* defaultSubject = "Report EMail";
    static constexpr const char* asTextKey = "mail-data-asText";
    static constexpr const char* asAttachmentKey = "mail-data-asInclude";
    static constexpr const char* perDataKey = "mail-data-for-each";
    static constexpr const char* preTextKey = "mail-pre-text";
    static constexpr const char* postTextKey = "mail-post-text";
    static constexpr const char* recipientsKey = "smtp-recipients";

    stepAddEmail(const std::string& uid, reportSequence& sequence);
    errRet execute(reportContext& context) override;
    bool opensTarget() const override { return true; }
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> recipientsTable() const { return recipientsTable_; }
    // (uid, description) of every mail sender component, in list order.
    std::vector<std::pair<std::string, std::string>> mailProfileChoices() const;

private:
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> recipientsTable_;
};

class stepAddTargetPath : public stepBase {
public:
    static constexpr const char* ownerClass = "reports::stepAddTargetPath";
    static constexpr const char* pathKey = "Target path";

    stepAddTargetPath(const std::string& uid, reportSequence& sequence);
    errRet execute(reportContext& context) override;
    bool opensTarget() const override { return true; }
};

class stepCompleteTarget : public stepBase {
public:
    static constexpr const char* ownerClass = "reports::stepCompleteTarget";
    static constexpr const char* targetKey = "TargetUid";

    stepCompleteTarget(const std::string& uid, reportSequence& sequence);
    errRet execute(reportContext& context) override;
    // (opening step uid, caption) of the opening steps above this one that no
    // completion step between already completes, in table order.
    std::vector<std::pair<std::string, std::string>> targetChoices() const;
};

} // namespace reports
