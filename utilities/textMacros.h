#pragma once
// Text macros: file names, message templates, report texts and the main
// window title are templates with macros of the form %group.key%
// (%Software.Name%, %mtime.yyyy%). formatStrings, owned by the application,
// keeps the macro groups: a name, a handler that turns a key into text, a
// title and the documented keys the template editor offers. A caller says in
// a formatContext_t what the text is about and expands it with a
// textFormatter; failing macros expand to nothing and leave a message in the
// context's error text.
#include "utilities/trString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kvApp {

class formatStrings;
class textMacroSession;

// What the macros ask of the application object, its meteo sessions, hardware
// sets and telemetry tables. Those live in higher layers and implement these
// interfaces; a context holds them by plain pointer, not owned.

class textMacroApp {
public:
    virtual ~textMacroApp() = default;

    // The macro registry the application owns; null when it has none.
    virtual formatStrings* getTextMacros() const = 0;
    // A text in the language of the user interface.
    virtual std::string translate(const dt::trString& text) const = 0;
    // The file extension text of the format with that id, as the formats
    // registry gives it (its default descriptor's for an unknown id).
    virtual std::string formatExtension(const std::string& formatId) const = 0;
    // All meteo sessions in index order, disabled ones included; the
    // application keeps them alive.
    virtual size_t sessionsCount() const = 0;
    virtual textMacroSession* getMacroSession(size_t index) const = 0;
};

// A hardware set.
class textMacroHardware {
public:
    virtual ~textMacroHardware() = default;

    virtual textMacroApp* getApp() const = 0;
    // The set's index, counted from 0.
    virtual int32_t getIndex() const = 0;
};

// A telemetry table.
class textMacroData {
public:
    virtual ~textMacroData() = default;

    // Local seconds; negative while not set.
    virtual double flyBeginTime() const = 0;
    virtual double meteoFlyBeginTime() const = 0;
};

// A meteo session.
class textMacroSession {
public:
    virtual ~textMacroSession() = default;

    virtual textMacroApp* getApp() const = 0;
    // Empty when no hardware set is linked to the session.
    virtual std::shared_ptr<textMacroHardware> getMacroHardware() const = 0;
    virtual std::shared_ptr<textMacroData> getMacroData() const = 0;
};

// What a template is about, and the errors its expansion met. Used by one
// thread at a time; the pointers are not owned.
struct formatContext_t {
    textMacroSession* session = nullptr;
    textMacroHardware* hardware = nullptr;
    textMacroData* telemetryData = nullptr;
    textMacroApp* application = nullptr; // must be set for a textFormatter to expand anything
    std::string errorText;               // messages joined by "\r\n"
    // Keeps the telemetry data alive when it was taken from a session.
    std::shared_ptr<textMacroData> sharedTelemetryData;
    std::string formatId; // empty: the native format
    char openChar = '%';
    char closeChar = '%';

    // The application member, else that of the hardware set, else that of the session.
    textMacroApp* getApp() const;
    // The hardware set member, else the one linked to the session.
    textMacroHardware* getHardware() const;
    // The session with its telemetry data (kept alive), application and linked
    // hardware set; nothing for null.
    void setSession(textMacroSession* session);
    // Session and telemetry data; with a session also its hardware set and application.
    void setSessionData(textMacroSession* session, textMacroData* data);
    // Session and kept-alive telemetry data, with the session's application;
    // the hardware set stays as it was.
    void setSessionSharedData(textMacroSession* session, std::shared_ptr<textMacroData> data);
    void setApp(textMacroApp* app) { application = app; }
    // The hardware set with its application, and the first session (in index
    // order) linked to it; nothing for null.
    void setHardware(textMacroHardware* hardwareSet);

    // Appends the message, translated in context "kvApp::formatStrings", to
    // the error text. Handlers call it and then return an empty text.
    void addError(const std::string& message);
};

class formatStrings {
public:
    using handler_t = std::function<dt::trString(const std::string& group, const std::string& key,
                                                 formatContext_t& context)>;

    struct macroKey_t {
        std::string key; // with its leading ".", e.g. ".Name"
        dt::trString title;
    };

    struct macroGroup_t {
        std::string name;
        handler_t handler;
        dt::trString title;
        std::vector<macroKey_t> keys; // documentation only: the handler decides which keys work
    };

    // Registers the built-in groups. The application translates handler
    // results; without one they stay as they are.
    explicit formatStrings(textMacroApp* application);
    formatStrings(const formatStrings&) = delete;
    formatStrings& operator=(const formatStrings&) = delete;

    // Nothing happens when a group of that name exists.
    void addGroup(const std::string& name, handler_t handler, const dt::trString& title);
    // Nothing happens for an unknown group or a key it already lists.
    void addKey(const std::string& groupName, const std::string& key, const dt::trString& title);
    void addKeyToGroups(const std::vector<std::string>& groupNames, const std::string& key,
                        const dt::trString& title);
    void removeGroup(const std::string& name);

    size_t groupsCount() const;
    // A copy; an empty group for an index out of range.
    macroGroup_t getGroup(size_t index) const;

    // The template with every macro replaced. Handlers run under the shared
    // lock: they must not change the registry or expand through it again.
    std::string expand(const std::string& text, char openChar, char closeChar,
                       formatContext_t& context) const;

    textMacroApp* application() const { return application_; }

private:
    void registerBuiltInGroups();

    mutable std::shared_mutex lock_;
    std::vector<macroGroup_t> groups_;
    textMacroApp* const application_;
};

// Expands templates for one context; lives on the caller's stack.
class textFormatter {
public:
    explicit textFormatter(formatContext_t& context) : context_(&context) {}

    // Unchanged when the context has no application (or it has no registry).
    std::string format(const std::string& text) const;
    std::string errorText() const { return context_->errorText; }
    char openChar() const { return context_->openChar; }
    char closeChar() const { return context_->closeChar; }

private:
    formatContext_t* context_;
};

} // namespace kvApp
