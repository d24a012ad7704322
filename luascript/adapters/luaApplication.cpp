#include "luascript/adapters/luaApplication.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "LuaIntf/LuaIntf.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace lua_application {

using kvApp::taskElement;

void regAdapter(kvApp::kvApplication& app, lua_State* L, luascript::luaEnvironment*, bool withControl) {
    LuaIntf::CppBindModule module = LuaIntf::CppBindModule::globals(L).beginModule("app");
    module.addFunction("running", std::function<bool()>([&app] {
                           const kvApp::taskControl* tasks = app.getTaskControl();
                           return app.isRunning() && !(tasks && tasks->isShuttingDown());
                       }));
    auto task = module.beginClass<taskElement>("taskEl");
    if (withControl)
        task.addFunction("setup", std::function<void(taskElement*, int32_t)>([](taskElement* t, int32_t code) {
                             if (code == setupAppRunning)
                                 t->setAppRunning();
                         }));
    using taskTriple_t = std::tuple<std::string, std::shared_ptr<taskElement>, int32_t>;
    module.addFunction("getTask", std::function<taskTriple_t(int64_t)>([&app](int64_t index) {
                           const kvApp::taskControl* tasks = app.getTaskControl();
                           const std::shared_ptr<taskElement> found =
                               tasks && index >= 0 ? tasks->getTask(static_cast<size_t>(index)) : nullptr;
                           if (!found)
                               return taskTriple_t{std::string(), nullptr, 0};
                           return taskTriple_t{found->getName().text, found, found->getState()};
                       }));
    if (withControl)
        module.addFunction<LuaIntf::optArg<bool>, LuaIntf::optArg<bool>>(
            "exit", std::function<bool(bool, bool)>([&app](bool queryOnly, bool force) {
                kvApp::taskControl* tasks = app.getTaskControl();
                return tasks && tasks->requestStopAll(queryOnly, force, nullptr);
            }));
}

} // namespace lua_application
