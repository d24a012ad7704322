#include "utilities/textMacros.h"

#include "utilities/buildInfo.h"
#include "utilities/numericUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <cstdio>
#include <mutex>

namespace kvApp {

namespace {

constexpr char kContext[] = "kvApp::formatStrings";

std::string translateWith(const textMacroApp* app, const dt::trString& text) {
    if (app != nullptr && !text.text.empty())
        return app->translate(text);
    return text.text;
}

dt::trString softwareMacro(const std::string&, const std::string& key, formatContext_t& context) {
    if (key == "Name")
        return dt::trString("Kestrovin");
    if (key == "Version") {
        char text[48];
        std::snprintf(text, sizeof text, "%d.%d.%d", kvUtils::softwareVersionMajor(),
                      kvUtils::softwareVersionMinor(), kvUtils::softwareVersionBuild());
        return dt::trString(text);
    }
    if (key == "Platform")
        return dt::trString(kvUtils::platformText());
    context.addError(KV_TRANSLATE_NOOP("kvApp::formatStrings", "Wrong parameter"));
    return {};
}

dt::trString hardwareMacro(const std::string&, const std::string& key, formatContext_t& context) {
    textMacroHardware* hardwareSet = context.getHardware();
    if (hardwareSet == nullptr) {
        context.addError(KV_TRANSLATE_NOOP("kvApp::formatStrings", "Empty hardware"));
        return {};
    }
    if (key == "index")
        return dt::trString(std::to_string(hardwareSet->getIndex()));
    context.addError(KV_TRANSLATE_NOOP("kvApp::formatStrings", "Wrong parameter"));
    return {};
}

dt::trString timeMacro(const std::string& group, const std::string& key, formatContext_t& context) {
    double time = 0.0;
    if (group == "now") {
        time = kvUtils::timeNow();
    } else {
        const textMacroData* data =
            context.telemetryData != nullptr ? context.telemetryData : context.sharedTelemetryData.get();
        if (data != nullptr)
            time = group == "mtime" ? data->meteoFlyBeginTime() : data->flyBeginTime();
        if (time < 0.0)
            return dt::trString(key == "yyyy" ? "----" : "--"); // fly-out time not set yet
    }

    static const struct {
        const char* key;
        const char* pattern;
    } patterns[] = {{"dd", "%d"}, {"mm", "%m"},  {"yy", "%y"}, {"yyyy", "%Y"},
                    {"hr", "%H"}, {"min", "%M"}, {"sec", "%S"}};
    for (const auto& p : patterns)
        if (key == p.key)
            return dt::trString(kvUtils::timeFormat(p.pattern, time));
    context.addError(KV_TRANSLATE_NOOP("kvApp::formatStrings", "Wrong parameter"));
    return {};
}

dt::trString formatMacro(const std::string&, const std::string& key, formatContext_t& context) {
    const textMacroApp* app = context.getApp();
    if (app == nullptr || key != "ext")
        return {};
    return dt::trString(app->formatExtension(context.formatId.empty() ? "zoro" : context.formatId));
}

} // namespace

// ---------------------------------------------------------------------------
// formatContext_t

textMacroApp* formatContext_t::getApp() const {
    if (application != nullptr)
        return application;
    if (hardware != nullptr)
        if (textMacroApp* app = hardware->getApp())
            return app;
    if (session != nullptr)
        return session->getApp();
    return nullptr;
}

textMacroHardware* formatContext_t::getHardware() const {
    if (hardware != nullptr)
        return hardware;
    if (session != nullptr)
        return session->getMacroHardware().get(); // the application keeps it alive
    return nullptr;
}

void formatContext_t::setSession(textMacroSession* newSession) {
    if (newSession == nullptr)
        return;
    session = newSession;
    sharedTelemetryData = newSession->getMacroData();
    telemetryData = sharedTelemetryData.get();
    application = newSession->getApp();
    hardware = newSession->getMacroHardware().get();
}

void formatContext_t::setSessionData(textMacroSession* newSession, textMacroData* data) {
    session = newSession;
    telemetryData = data;
    if (newSession == nullptr)
        return;
    hardware = newSession->getMacroHardware().get();
    application = newSession->getApp();
}

void formatContext_t::setSessionSharedData(textMacroSession* newSession,
                                           std::shared_ptr<textMacroData> data) {
    session = newSession;
    sharedTelemetryData = std::move(data);
    telemetryData = sharedTelemetryData.get();
    if (newSession != nullptr)
        application = newSession->getApp();
}

void formatContext_t::setHardware(textMacroHardware* hardwareSet) {
    if (hardwareSet == nullptr)
        return;
    hardware = hardwareSet;
    application = hardwareSet->getApp();
    if (application == nullptr)
        return;
    const size_t count = application->sessionsCount();
    for (size_t i = 0; i < count; ++i) {
        textMacroSession* candidate = application->getMacroSession(i);
        if (candidate != nullptr && candidate->getMacroHardware().get() == hardwareSet) {
            session = candidate;
            return;
        }
    }
}

void formatContext_t::addError(const std::string& message) {
    const std::string text = translateWith(getApp(), dt::trString(message, kContext));
    if (!errorText.empty())
        errorText += "\r\n";
    errorText += text;
}

// ---------------------------------------------------------------------------
// formatStrings

formatStrings::formatStrings(textMacroApp* application) : application_(application) {
    registerBuiltInGroups();
}

void formatStrings::registerBuiltInGroups() {
    addGroup("Software", softwareMacro, KV_TR("kvApp::formatStrings", "Software info"));
    addKey("Software", ".Name", KV_TR("kvApp::formatStrings", "Software name"));
    addKey("Software", ".Version", KV_TR("kvApp::formatStrings", "Software version"));
    addKey("Software", ".Platform", KV_TR("kvApp::formatStrings", "Software build platform"));

    addGroup("hw", hardwareMacro, KV_TR("kvApp::formatStrings", "Hardware info"));
    addKey("hw", ".index", KV_TR("kvApp::formatStrings", "Hardware set index"));

    addGroup("ftime", timeMacro, KV_TR("kvApp::formatStrings", "Fly-out time"));
    addGroup("mtime", timeMacro, KV_TR("kvApp::formatStrings", "Meteorogical fly-out time"));
    addGroup("now", timeMacro, KV_TR("kvApp::formatStrings", "Current time"));
    const std::vector<std::string> timeGroups = {"mtime", "now", "ftime"};
    addKeyToGroups(timeGroups, ".dd", KV_TR("kvApp::formatStrings", "Day number"));
    addKeyToGroups(timeGroups, ".mm", KV_TR("kvApp::formatStrings", "Month number"));
    addKeyToGroups(timeGroups, ".yy", KV_TR("kvApp::formatStrings", "Year number"));
    addKeyToGroups(timeGroups, ".yyyy", KV_TR("kvApp::formatStrings", "Year number (4 digits)"));
    addKeyToGroups(timeGroups, ".hr", KV_TR("kvApp::formatStrings", "Hour"));
    addKeyToGroups(timeGroups, ".min", KV_TR("kvApp::formatStrings", "Minutes"));
    addKeyToGroups(timeGroups, ".sec", KV_TR("kvApp::formatStrings", "Seconds"));

    addGroup("fmt", formatMacro, KV_TR("kvApp::formatStrings", "File format info"));
    addKey("fmt", ".ext", KV_TR("kvApp::formatStrings", "Format extension"));
}

void formatStrings::addGroup(const std::string& name, handler_t handler, const dt::trString& title) {
    std::unique_lock guard(lock_);
    for (const auto& g : groups_)
        if (g.name == name)
            return;
    groups_.push_back(macroGroup_t{name, std::move(handler), title, {}});
}

void formatStrings::addKey(const std::string& groupName, const std::string& key, const dt::trString& title) {
    std::unique_lock guard(lock_);
    for (auto& g : groups_) {
        if (g.name != groupName)
            continue;
        for (const auto& k : g.keys)
            if (k.key == key)
                return;
        g.keys.push_back(macroKey_t{key, title});
        return;
    }
}

void formatStrings::addKeyToGroups(const std::vector<std::string>& groupNames, const std::string& key,
                                   const dt::trString& title) {
    for (const auto& name : groupNames)
        addKey(name, key, title);
}

void formatStrings::removeGroup(const std::string& name) {
    std::unique_lock guard(lock_);
    std::erase_if(groups_, [&](const macroGroup_t& g) { return g.name == name; });
}

size_t formatStrings::groupsCount() const {
    std::shared_lock guard(lock_);
    return groups_.size();
}

formatStrings::macroGroup_t formatStrings::getGroup(size_t index) const {
    std::shared_lock guard(lock_);
    if (index >= groups_.size())
        return {};
    return groups_[index];
}

std::string formatStrings::expand(const std::string& text, char openChar, char closeChar,
                                  formatContext_t& context) const {
    std::shared_lock guard(lock_);
    std::string result;
    result.reserve(512);
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] != openChar) {
            result += text[i++];
            continue;
        }
        if (i + 1 == n) {
            result.append(text, i); // a lone opening character at the end
            break;
        }
        if (text[i + 1] == closeChar) {
            result += openChar; // "%%" gives "%"
            i += 2;
            continue;
        }
        const size_t close = text.find(closeChar, i + 1);
        if (close == std::string::npos) {
            result.append(text, i);
            break;
        }
        const std::string macro = text.substr(i + 1, close - i - 1);
        i = close + 1;

        const size_t dot = macro.find('.');
        const std::string groupName = macro.substr(0, dot);
        const std::string key = dot == std::string::npos ? std::string() : macro.substr(dot + 1);
        if (groupName.empty()) {
            context.addError(KV_TRANSLATE_NOOP("kvApp::formatStrings", "Format identification error"));
            continue;
        }
        for (const auto& g : groups_) {
            if (g.name != groupName)
                continue;
            if (g.handler) {
                const dt::trString value = g.handler(groupName, key, context);
                result += translateWith(application_ != nullptr ? application_ : context.getApp(), value);
            }
            break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// textFormatter

std::string textFormatter::format(const std::string& text) const {
    if (context_->application == nullptr)
        return text;
    const formatStrings* registry = context_->application->getTextMacros();
    if (registry == nullptr)
        return text;
    return registry->expand(text, context_->openChar, context_->closeChar, *context_);
}

} // namespace kvApp
