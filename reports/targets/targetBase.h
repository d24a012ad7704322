#pragma once
// Where a run's produced files go: a folder (targetPath) or e-mails handed to
// a mail sender component (targetEMail). Targets live inside one run.
#include "debugging/errRet.h"
#include "reports/steps/stepBase.h"

#include <string>

namespace enc {
class encoding_t;
}

namespace reports {

class reportContext;

class targetBase {
public:
    // coder: null means no conversion.
    targetBase(stepBase& step, reportContext& context, const enc::encoding_t* coder)
        : step_(&step), context_(&context), coder_(coder) {}
    virtual ~targetBase() = default;
    targetBase(const targetBase&) = delete;
    targetBase& operator=(const targetBase&) = delete;

    virtual errRet initialize() { return errRet(errRet::success); }
    virtual errRet dataIncoming(targetData_t& /*data*/) { return errRet(errRet::unimplemented); }
    virtual errRet complete() { return errRet(errRet::unimplemented); }
    virtual const std::string& stepUid() const { return step_->uid(); }

protected:
    // True when the format registry says the record's format writes text.
    bool isTextFormat(const targetData_t& data) const;
    // The record's whole content: the stream from its start, else the bytes.
    // False when the stream reports an error.
    static bool readContent(targetData_t& data, std::string& out);

    stepBase* step_;
    reportContext* context_;
    const enc::encoding_t* coder_;
};

} // namespace reports
