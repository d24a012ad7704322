#include "debugging/errRet.h"
#include "utilities/translationMarks.h"

#include <array>

namespace {

const std::array<dt::trString, 10>& codeTexts() {
    static const std::array<dt::trString, 10> texts = {
        KV_TR("errRet", "Success"),
        KV_TR("errRet", "Unsuccess"),
        KV_TR("errRet", "Unimplemented"),
        KV_TR("errRet", "Initialize error"),
        KV_TR("errRet", "Config error"),
        KV_TR("errRet", "Failed to create data format"),
        KV_TR("errRet", "Data sending error"),
        KV_TR("errRet", "Data write error"),
        KV_TR("errRet", "Script run error"),
        KV_TR("errRet", "Script error"),
    };
    return texts;
}

} // namespace

errRet::errRet(int32_t code, dt::trString recordText, uint32_t line, std::string objName, std::string funName)
    : code(code) {
    records.push_back(record_t{std::move(recordText), code, line, std::move(objName), std::move(funName)});
}

errRet::record_t& errRet::addRecord(record_t record) {
    if (code == success)
        code = record.code;
    // A joined text built before would otherwise hide this record from logs.
    text.clear();
    records.push_back(std::move(record));
    return records.back();
}

errRet::record_t& errRet::addRecord(int32_t recordCode, dt::trString recordText, uint32_t line,
                                    std::string objName, std::string funName) {
    text.clear();
    records.push_back(
        record_t{std::move(recordText), recordCode, line, std::move(objName), std::move(funName)});
    return records.back();
}

const dt::trString& errRet::codeText() const {
    const auto& texts = codeTexts();
    const uint32_t index = static_cast<uint32_t>(code);
    return index < texts.size() ? texts[index] : texts.back();
}

const dt::trString& errRet::description() const {
    return records.empty() ? codeText() : records.front().text;
}

const std::string& errRet::fullText() {
    if (records.empty())
        return codeText().text;
    if (!text.empty())
        return text;
    bool first = true;
    for (const record_t& r : records) {
        if (!first && !text.empty())
            text += " \r\n";
        first = false;
        text += r.text.text;
        if (r.line != 0)
            text += " line:" + std::to_string(r.line);
        if (!r.objName.empty())
            text += " obj:" + r.objName;
        if (!r.funName.empty())
            text += " fun:" + r.funName;
    }
    return text;
}
