#pragma once
// A small documentation registry for the help dialog's tests, with the help
// texts of its keys. Indexes: modules 0 "alpha", 1 "beta"; classes 0
// alpha.box, 1 beta.cell; groups 0 "box.color", 1 "alpha.mode"; objects in
// the order of the comments below.
#include "gui/widgets/lua/luaHelpDialog.h"
#include "luascript/luaEnvironment.h"

#include <memory>

namespace luaHelpTest {

using env_t = luascript::luaEnvironment;

inline env_t::typedName_t named(const char* name, const char* type, uint8_t flags = 0, int32_t group = -1) {
    env_t::typedName_t item(name, type, flags);
    item.constGroup = group;
    return item;
}

inline std::shared_ptr<env_t> smallRegistry() {
    auto env = std::make_shared<env_t>(true);
    env->addConstGroup("box.color");
    env->addConstGroup("alpha.mode");
    // 0: bool alpha.box:paint(int width, level opt mode -> group 1)
    env->addObject("alpha", "box", named("paint", "bool"), env_t::Method,
                   {named("width", "int"), named("mode", "level", env_t::flagOpt, 1)});
    // 1..3: box constants: plain without group, red and blue of group 0
    env->addObject("alpha", "box", named("plain", "int"), env_t::Constant);
    env->addObject("alpha", "box", named("red", "int"), env_t::Constant).object->constGroup = 0;
    env->addObject("alpha", "box", named("blue", "int"), env_t::Constant).object->constGroup = 0;
    // 4: box.size, a property referring to group 0
    env->addObject("alpha", "box", named("size", "int"), env_t::Property).object->constGroup = 0;
    // 5: box[int] giving float
    env->addObject("alpha", "box", named("int", "float"), env_t::Indexer);
    // 6: alpha:reset(), no return type
    env->addObject("alpha", "", named("reset", ""), env_t::Method);
    // 7, 8: alpha constants limit (no group) and low (group 1)
    env->addObject("alpha", "", named("limit", "int"), env_t::Constant);
    env->addObject("alpha", "", named("low", "int"), env_t::Constant).object->constGroup = 1;
    // 9: alpha.mode, a property referring to group 1; 10: alpha.current of type box
    env->addObject("alpha", "", named("mode", "int"), env_t::Property).object->constGroup = 1;
    env->addObject("alpha", "", named("current", "box"), env_t::Property);
    // 11: beta.cell:get(), returning alpha's box
    env->addObject("beta", "cell", named("get", "alpha.box"), env_t::Method);
    // 12: a global function without module or class
    env->addObject(nullptr, nullptr, named("print", ""), env_t::Method, {named("text", "string")});
    return env;
}

inline luaHelpDialog::helpTexts_t smallRegistryTexts() {
    return {
        {"module:alpha", "Alpha module"},
        {"module:beta", "Beta module about cells"},
        {"class:alpha.box", "A box"},
        {"class:beta.cell", "A cell"},
        {"group:box.color", "Colours"},
        {"group:alpha.mode", "Modes"},
        {"method:alpha.box:paint", "Paints"},
        {"method:alpha.box:paint.arg.width", "Width px"},
        {"method:alpha.box:paint.arg.mode", "Mode arg"},
        {"method:alpha.box:paint.ret", "Done"},
        {"const:alpha.box.plain", "Plain"},
        {"const:alpha.box.red", "Red"},
        {"const:alpha.box.blue", "Blue"},
        {"prop:alpha.box.size", "Size"},
        {"idx:alpha.box.int", "Cell by number"},
        {"method:alpha:reset", "Resets"},
        {"const:alpha.limit", "Limit"},
        {"const:alpha.low", "Low"},
        {"prop:alpha.mode", "Mode var"},
        {"prop:alpha.current", "Current box"},
        {"method:beta.cell:get", "Gets"},
        {"method:beta.cell:get.ret", "The box"},
        {"method:print", "Prints"},
        {"method:print.arg.text", "Text"},
    };
}

} // namespace luaHelpTest
