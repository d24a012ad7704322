#pragma once
// What the program asks of the script library (the station's named Lua
// scripts, kept in the application options). The scripting library links
// above the application core, so the program entry hands the application a
// factory for it (startOptions_t) and code above reaches it here.
#include <cstdint>
#include <string>

namespace kvApp {

class scriptLibraryServices {
public:
    // One script of the library; an empty uid means absent.
    struct entry_t {
        std::string uid;
        std::string moduleName;   // the name require finds it by
        std::string readableName; // the name shown to the operator
    };

    virtual ~scriptLibraryServices() = default;

    virtual int32_t count() const = 0;
    // Copies; the empty entry when nothing matches.
    virtual entry_t getByIndex(int32_t index) const = 0;
    virtual entry_t findByUid(const std::string& uid) const = 0;
    virtual entry_t findByModuleName(const std::string& moduleName) const = 0;
    // Empty when no text is stored for the uid.
    virtual std::string getScriptText(const std::string& uid) const = 0;
    // Adds or updates the entry by uid; a text equal to the uid keeps the
    // stored text (a rename).
    virtual void addOrUpdate(const entry_t& entry, const std::string& text) = 0;
    // True when at least one entry had the uid.
    virtual bool remove(const std::string& uid) = 0;
};

} // namespace kvApp
