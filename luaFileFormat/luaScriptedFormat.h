#pragma once
// A file format whose writer and reader are Lua scripts. Each save or load
// runs its script in a state of its own with the stream, telemetry and time
// adapters; the script succeeds only by returning true, and a returned text
// becomes the context's error text.
#include "formats/formatBase.h"

#include <string>

namespace luasf {

class luaScriptedFormat : public formats::formatBase {
public:
    static constexpr const char* className = "luasf::luaScriptedFormat";
    // Runs of a session's own data end after this long.
    static constexpr uint32_t sessionTimeLimitMs = 3000;

    // configPage: the page of the named configurations' options.
    luaScriptedFormat(const formats::fmtBasicInfo_t& info, std::string configPage);

    void setImportScript(std::string text) { importScript_ = std::move(text); }
    void setExportScript(std::string text) { exportScript_ = std::move(text); }

    // Holds the table's reader lock for the run.
    bool saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t& context) override;
    // Empties the table and runs the script under the writer lock; a failed
    // run leaves the table empty. A session's own load tells the session.
    bool loadFromStream(std::iostream& in, formats::fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const formats::fmtBasicInfo_t& getBasicInfo() const override { return info_; }

private:
    formats::fmtBasicInfo_t info_;
    std::string importScript_;
    std::string exportScript_;
    std::string configPage_;
};

} // namespace luasf
