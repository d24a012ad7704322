/*
 * Builds the lists of modules, classes, constant groups and objects that document the Lua
 * interface. Names are kept once and referred to by index, found by a linear search that appends
 * on a miss. Adding an object registers its module first, since the class is looked up under that
 * module's index.
 */
#include "luascript/luaEnvironment.h"

namespace luascript {

namespace {
int32_t findOrAppend(std::vector<std::string>& list, const char* name) {
    if (!name || !*name)
        return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name)
            return static_cast<int32_t>(i);
    list.emplace_back(name);
    return static_cast<int32_t>(list.size() - 1);
}
} // namespace

int32_t luaEnvironment::addModule(const char* name) {
    return findOrAppend(modules_, name);
}

int32_t luaEnvironment::addConstGroup(const char* name) {
    return findOrAppend(constGroups_, name);
}

int32_t luaEnvironment::addClass(int32_t moduleIndex, const char* name) {
    if (!name || !*name)
        return -1;
    // The same class name under two modules makes two entries; classes without a module share
    // index -1.
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].moduleIndex == moduleIndex && classes_[i].name == name)
            return static_cast<int32_t>(i);
    classes_.push_back({moduleIndex, name});
    return static_cast<int32_t>(classes_.size() - 1);
}

luaEnvironment::objectRef_t luaEnvironment::addObject(const char* moduleName, const char* className,
                                                      typedName_t item, uint32_t kind) {
    objects_.emplace_back();
    object_t& object = objects_.back();
    object.moduleIndex = addModule(moduleName);
    object.classIndex = addClass(object.moduleIndex, className);
    object.item = std::move(item);
    // "m.C" stores type "C" with m's index; "a.b.C" splits at the first dot, leaving "b.C".
    // Without a dot typeModule keeps its default -2, the owner's module.
    const size_t dot = object.item.type.find('.');
    if (dot != std::string::npos) {
        object.item.typeModule = addModule(object.item.type.substr(0, dot).c_str());
        object.item.type.erase(0, dot + 1);
    }
    object.kind = kind;
    return {this, &object};
}

luaEnvironment::objectRef_t luaEnvironment::addObject(const char* moduleName, const char* className,
                                                      typedName_t item, uint32_t kind,
                                                      std::vector<typedName_t> args) {
    objectRef_t ref = addObject(moduleName, className, std::move(item), kind);
    // The pointer is still good here, as nothing was appended to objects_ since.
    ref.object->args = std::move(args);
    return ref;
}

} // namespace luascript
