#pragma once
// The folder target: each produced file is written into one folder, under a
// name made safe to stay inside it, through a temporary file renamed on success.
#include "reports/targets/targetBase.h"

namespace reports {

class targetPath : public targetBase {
public:
    static constexpr const char* trContext = "reports::targetPath";

    using targetBase::targetBase;

    errRet initialize() override;
    errRet dataIncoming(targetData_t& data) override;
    errRet complete() override { return errRet(errRet::success); }

    const std::string& folder() const { return folderPath_; }
    // The name with separators and control characters replaced by "_"; false
    // for a name that is empty, "." or "..".
    static bool safeFileName(const std::string& name, std::string& out);

private:
    // The pattern ("folder: %1") in the operator's language with the path in it.
    dt::trString where(const dt::trString& pattern, const std::string& path) const;

    std::string folderPath_;
};

} // namespace reports
