#pragma once
// The documentation registry of the Lua interface: what the adapters bind
// into a documenting run (modules, classes, constant groups, objects with
// their arguments), read by the editor's help. The lists only grow, so every
// index stays valid; helpFormRun hands the complete lists over.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace luascript {

class luaEnvironment {
public:
    enum objectKind_t : uint32_t { Constant = 0, Method = 1, Property = 2, Indexer = 3 };
    enum itemFlags_t : uint8_t { flagReadOnly = 1, flagOut = 2, flagOpt = 4 };

    struct typedName_t {
        typedName_t(std::string name = {}, std::string type = {}, uint8_t flags = 0)
            : name(std::move(name)), type(std::move(type)), flags(flags) {}
        std::string name;
        std::string type;
        uint8_t flags = 0;
        int32_t constGroup = -1;
        int32_t typeModule = -2; // -2: the owner's module, -1: none
    };

    struct object_t {
        uint32_t kind = Constant;
        typedName_t item;
        int32_t classIndex = -1;
        int32_t moduleIndex = -1;
        int32_t constGroup = -1;
        std::vector<typedName_t> args;
    };

    struct classEntry_t {
        int32_t moduleIndex = -1;
        std::string name;
    };

    // The object pointer holds only until the next addObject.
    struct objectRef_t {
        luaEnvironment* environment = nullptr;
        object_t* object = nullptr;
    };

    explicit luaEnvironment(bool documentation) : documentation_(documentation) {}

    bool isDocumentationEnabled() const { return documentation_; }
    bool isHelpFormRun() const { return helpFormRun_.load(std::memory_order_acquire); }
    void setHelpFormRun(bool value) { helpFormRun_.store(value, std::memory_order_release); }

    const std::vector<object_t>& objects() const { return objects_; }
    const std::vector<std::string>& modules() const { return modules_; }
    const std::vector<classEntry_t>& classes() const { return classes_; }
    const std::vector<std::string>& constGroups() const { return constGroups_; }

    // -1 for a null or empty name; the index of the existing or new entry otherwise.
    int32_t addModule(const char* name);
    int32_t addClass(int32_t moduleIndex, const char* name);
    int32_t addConstGroup(const char* name);
    // A type "module.Class" names its module (before the first dot) apart.
    objectRef_t addObject(const char* moduleName, const char* className, typedName_t item, uint32_t kind);
    objectRef_t addObject(const char* moduleName, const char* className, typedName_t item, uint32_t kind,
                          std::vector<typedName_t> args);

private:
    const bool documentation_;
    std::atomic<bool> helpFormRun_{false};
    std::vector<object_t> objects_;
    std::vector<std::string> modules_;
    std::vector<classEntry_t> classes_;
    std::vector<std::string> constGroups_;
};

} // namespace luascript
