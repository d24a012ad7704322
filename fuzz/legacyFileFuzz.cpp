// Fuzz target for the legacy data file import.
//
// The input is read as a legacy data file into a table that already holds a
// small sounding. A refused file leaves that table either as it was (the
// container refused it) or empty with no attributes (the body did not read);
// an accepted one holds at most the records a file may have. Not part of CI.
#include "formats/fmtIOContext.h"
#include "formats/zmdf/zmdfLegacyFormat.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

using meteoSession::telemetryDataClass;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = std::make_shared<telemetryDataClass>(true, true);
    auto attributes = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    attributes->setString("fly.uid", "bystander", false);
    table->setOptions(attributes, meteoSession::noLockHeld);
    for (int i = 0; i < 2; ++i) {
        telemetryDataClass::record_t record{};
        record.clear();
        record.referenceTime = i;
        record.referenceTimeValid = true;
        table->appendRecord(record, meteoSession::noLockHeld);
    }
    formats::zmdfLegacyFormat format;
    formats::fmtIOContext_t context(nullptr, table, 0, &format, {}, "default");
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
    if (format.loadFromStream(in, context)) {
        check(table->recordCount() <= formats::zmdfLegacyFormat::maxRecords && table->options());
        return 0;
    }
    const bool untouched = table->recordCount() == 2 && table->options() &&
                           table->options()->getString("fly.uid", std::string()) == "bystander";
    const bool emptied = table->recordCount() == 0 && !table->options();
    check(untouched || emptied);
    return 0;
}
