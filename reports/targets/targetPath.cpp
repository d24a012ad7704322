#include "reports/targets/targetPath.h"

#include "options/kvOptionsLinkedCollection.h"
#include "platform/fileSystem.h"
#include "reports/reportContext.h"
#include "reports/steps/targetSteps.h"
#include "utilities/pathUtils.h"
#include "utilities/textEncodings.h"
#include "utilities/textMacros.h"
#include "utilities/translationMarks.h"

#include <cstdio>
#include <fstream>

namespace reports {

bool targetPath::safeFileName(const std::string& name, std::string& out) {
    out = name;
    for (char& c : out)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return !(out.empty() || out == "." || out == "..");
}

dt::trString targetPath::where(const dt::trString& pattern, const std::string& path) const {
    std::string text = context_->services().texts.translate(pattern);
    if (const size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, path);
    // Put into the operator's language here: the path itself is no catalogue text.
    return dt::trString(text, "");
}

errRet targetPath::initialize() {
    folderPath_ = step_->options()->getString(stepAddTargetPath::pathKey, std::string());
    if (folderPath_.empty())
        return errRet(errRet::configError, dt::trString("Path is not set", trContext), __LINE__, trContext,
                      __func__);
    folderPath_ = kvUtils::withTrailingBackslash(folderPath_);
    if (!kvUtils::isDirectory(folderPath_)) {
        errRet result(errRet::configError, dt::trString("Invalid path", trContext), __LINE__, trContext,
                      __func__);
        result.addRecord(errRet::configError, where(KV_TR("reports::targetPath", "folder: %1"), folderPath_),
                         __LINE__, trContext, __func__);
        return result;
    }
    return errRet(errRet::success);
}

errRet targetPath::dataIncoming(targetData_t& data) {
    std::string name;
    if (!safeFileName(data.fileName, name)) {
        errRet result(errRet::configError, dt::trString("Can not create file", trContext), __LINE__,
                      trContext, __func__);
        result.addRecord(errRet::configError,
                         where(KV_TR("reports::targetPath", "file: %1"), folderPath_ + data.fileName),
                         __LINE__, trContext, __func__);
        return result;
    }
    const std::string path = folderPath_ + name;
    std::string content;
    if (!readContent(data, content)) {
        errRet result(errRet::unsuccess, errRet(errRet::unsuccess).codeText(), __LINE__, trContext, __func__);
        result.addRecord(errRet::unsuccess, where(KV_TR("reports::targetPath", "file: %1"), path), __LINE__,
                         trContext, __func__);
        return result;
    }
    if (coder_ && isTextFormat(data))
        content = enc::encoding_t::convert(coder_, content).bytes;

    // Collecting software watches the folder: the file appears whole or not at all.
    const std::string temporary = folderPath_ + "." + name + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            errRet result(errRet::configError, dt::trString("Can not create file", trContext), __LINE__,
                          trContext, __func__);
            result.addRecord(errRet::configError, where(KV_TR("reports::targetPath", "file: %1"), path),
                             __LINE__, trContext, __func__);
            return result;
        }
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        file.close();
        if (!file.fail() && platform::syncToDisk(temporary, false) &&
            std::rename(temporary.c_str(), path.c_str()) == 0) {
            platform::syncToDisk(folderPath_, true);
            return errRet(errRet::success);
        }
    }
    std::remove(temporary.c_str());
    errRet result(errRet::dataWriteError, dt::trString("Error save file", trContext), __LINE__, trContext,
                  __func__);
    result.addRecord(errRet::dataWriteError, where(KV_TR("reports::targetPath", "file: %1"), path), __LINE__,
                     trContext, __func__);
    return result;
}

} // namespace reports
