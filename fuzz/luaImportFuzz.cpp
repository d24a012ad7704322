// Fuzz target for the scripted format import: the shipped import example
// (gui/guiUtils/resources/luaExamples/2.lua) reads the input as a file of the format
// into a fresh telemetry table, as a session's import does.
//
// Whatever the file, the import ends (its time limit holds inside the
// pattern functions too) with the table filled or empty. Built by
// scripts/fuzz.sh, not by CI.
#include "formats/fmtIOContext.h"
#include "luaFileFormat/luaScriptedFormat.h"
#include "dataContainers/telemetryDataClass.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The example after its title line.
std::string importExample() {
    std::ifstream file(KV_SOURCE_DIR "/gui/guiUtils/resources/luaExamples/2.lua", std::ios::binary);
    if (!file)
        std::abort();
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t lineEnd = text.find('\n');
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string script = importExample();
    formats::fmtBasicInfo_t info;
    info.id = "lua_sfmt_fuzz";
    info.name = "fuzz";
    info.className = luasf::luaScriptedFormat::className;
    info.extension = "txt";
    info.canLoad = true;
    luasf::luaScriptedFormat format(info, "fuzz");
    format.setImportScript(script);
    auto table = std::make_shared<meteoSession::telemetryDataClass>(true, true);
    formats::fmtIOContext_t context(nullptr, table, 0, &format, {}, "default");
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size));
    format.loadFromStream(in, context);
    return 0;
}
