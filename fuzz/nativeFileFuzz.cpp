// Fuzz target for the native sounding data file reader.
//
// The input is read as a data file into a table that already holds a small
// sounding, once in full and once for its attributes only. A refused file
// leaves that table either as it was (a damaged header or chunk directory)
// or empty (a body that did not read); nothing else. Not part of CI.
#include "formats/crossMeteoDataFile.h"
#include "formats/fmtIOContext.h"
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

std::shared_ptr<telemetryDataClass> makeBystander(bool full) {
    auto table = std::make_shared<telemetryDataClass>(full, full);
    auto attributes = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    attributes->setString("fly.uid", "bystander", false);
    table->setOptions(attributes, meteoSession::noLockHeld);
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_unique<telemetryDataClass::record_t>();
        record->clear();
        record->referenceTime = i;
        record->referenceTimeValid = true;
        table->appendRecord(*record, meteoSession::noLockHeld);
    }
    return table;
}

void loadOnce(const std::string& bytes, bool partial) {
    formats::crossMeteoDataFile format;
    auto table = makeBystander(!partial);
    formats::fmtIOContext_t context(nullptr, table, 0, &format, {}, "default");
    context.setPartialData(partial);
    std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
    if (format.loadFromStream(in, context)) {
        if (partial)
            check(table->recordCount() == 0);
        return;
    }
    const bool untouched = table->recordCount() == 2 && table->options() &&
                           table->options()->getString("fly.uid", std::string()) == "bystander";
    const bool emptied = table->recordCount() == 0 && !table->options() && table->localWeather().size() == 0 &&
                         table->dataLocksCount(meteoSession::noLockHeld) == 0;
    check(untouched || emptied);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    loadOnce(bytes, false);
    loadOnce(bytes, true);
    return 0;
}
