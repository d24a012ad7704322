#pragma once
// The result of an operation that can fail in several places (script runs,
// report steps and targets, format exports): a result code with a fixed
// text, and one record per failure met, saying where it happened.
#include "utilities/trString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class errRet {
public:
    struct record_t {
        record_t(dt::trString text = {}, int32_t code = 0, uint32_t line = 0, std::string objName = {},
                 std::string funName = {})
            : text(std::move(text)), code(code), line(line), objName(std::move(objName)),
              funName(std::move(funName)) {}

        dt::trString text;
        int32_t code = 0;
        uint32_t line = 0; // 0: no line given
        std::string objName;
        std::string funName;
    };

    // Result codes; each has a fixed text (codeText).
    enum code_t : int32_t {
        success = 0,
        unsuccess = 1,
        unimplemented = 2,
        initializeError = 3,
        configError = 4,
        createFormatError = 5,
        dataSendingError = 6,
        dataWriteError = 7,
        scriptRunError = 8,
        scriptError = 9,
    };

    explicit errRet(int32_t code = success) : code(code) {}
    errRet(int32_t code, dt::trString recordText, uint32_t line = 0, std::string objName = {},
           std::string funName = {});

    // A failing record on a successful result makes the record's code the
    // result code.
    record_t& addRecord(record_t record);
    // Appends without touching the result code (also when it is success).
    record_t& addRecord(int32_t recordCode, dt::trString recordText, uint32_t line = 0,
                        std::string objName = {}, std::string funName = {});

    // The fixed text of the result code; codes outside the table (negative
    // ones included) give the text of the last code.
    const dt::trString& codeText() const;
    // For the operator: the first record's text, else the code text.
    const dt::trString& description() const;
    // Every record in one English text, for logs; the code text without records.
    const std::string& fullText();

    std::vector<record_t> records;
    int32_t code = success;
    // Built by fullText; cleared whenever a record is added.
    std::string text;
};
