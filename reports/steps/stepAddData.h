#pragma once
// The data step: writes the run's sounding in a chosen format into memory
// and hands the file to every open target.
#include "reports/steps/stepBase.h"

namespace reports {

class stepAddData : public stepBase {
public:
    static constexpr const char* trContext = "reports::stepAddData";
    static constexpr const char* formatKey = "fmtId";
    static constexpr const char* configKey = "fmtCfg";
    static constexpr const char* fileMaskKey = "fnMask";
    static constexpr const char* defaultFileMask =
        "%ftime.dd%.%ftime.mm%.%ftime.yyyy%_%ftime.hr%_%ftime.min%_%ftime.sec%.%fmt.ext%";

    stepAddData(const std::string& uid, reportSequence& sequence);
    errRet execute(reportContext& context) override;
};

} // namespace reports
