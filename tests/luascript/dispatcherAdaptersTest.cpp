// The dispatcher's adapters (application, byte buffers, described vectors)
// bound by a test preinitializer into real script runs.
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "formats/formatsTestSupport.h"
#include "LuaIntf/LuaIntf.h"
#include "luascript/adapters/luaApplication.h"
#include "luascript/adapters/luaDescribedStruct.h"
#include "luascript/adapters/luaUBuffer.h"
#include "luascript/exec/scriptExecContext.h"
#include "support/waitUntil.h"
#include "utilities/uBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class dispatcherAdapters : public formatsTest::appFolder {
protected:
    void SetUp() override { makeApp(parts_t{true, {}, {}, {}, {}}); }

    // Runs the script with the adapters in the dispatcher's order; the
    // request buffer reaches it read-only as req, the answer writable as ans.
    errRet run(const std::string& script,
               uint32_t timeLimitMs = luascript::scriptExecContext::defaultTimeLimitMs) {
        luascript::scriptExecContext context(*app_);
        context.setScriptText(&script);
        context.setTimeLimit(timeLimitMs);
        return context.exec(
            [this, &context](lua_State* L) {
                lua_application::regAdapter(*app_, L, nullptr, true);
                lua_ubuffer::regAdapter(L, nullptr, context.memoryAccount());
                lua_descriptedstruct::regAdapter(*app_, L, nullptr);
                LuaIntf::CppBindModule::globals(L)
                    .beginModule("disp")
                    .addObjectRef("req", static_cast<const kvUtils::uBuffer*>(&request))
                    .addObjectRef("ans", &answer);
                return true;
            },
            nullptr);
    }
    void expectTrue(const std::string& script) {
        errRet result = run(script);
        EXPECT_EQ(result.code, errRet::success) << script << ": " << result.fullText();
    }

    kvUtils::uBuffer request;
    kvUtils::uBuffer answer;
};

TEST_F(dispatcherAdapters, ByteBuffersOwnedAndViewed) {
    expectTrue("local b = disp.ans return b:wf8(1.0) and b:wf8(2) and b:wf8(3) and b.size == 24 and b.pos == 24");
    const std::string one = answer.asString().substr(0, 8);
    EXPECT_EQ(one, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
    expectTrue("local b = disp.ans b.size = 16 b.pos = 0 b:wf8(5) b:wf8(6) return b.size == 16 and b.pos == 16");
    expectTrue("local b = disp.ans b[0] = 300 return b[0] == 44 and b[-1] == 0 and b[b.size] == 0");
    expectTrue("local b = disp.ans b.pos = -1 local p = b.pos b.size = 4 b:wf8(1) "
               "return p == 16 and b.size == 24 and b[5] == 0");
    expectTrue("local b = disp.ans b:fromstring('a\\0b') return b:asstring() == 'a\\0b' and b.size == 3");

    uint8_t bytes[12] = {};
    kvUtils::uBuffer view(bytes, sizeof bytes);
    view.setPos(8);
    // 0.1 is 3F B9 99 99 99 99 99 9A: its four low bytes fit.
    EXPECT_FALSE(view.writeDouble(0.1));
    EXPECT_EQ(view.pos(), 12u);
    EXPECT_EQ(bytes[8], 0x9A);
    EXPECT_EQ(bytes[11], 0x99);
    EXPECT_FALSE(view.writeDouble(1.0));
    view.resize(40);
    view.fromString("xyz");
    EXPECT_EQ(view.size(), 12u);

    // A read-only buffer reads and refuses every change.
    request.fromString("hi");
    expectTrue("local r = disp.req return r:asstring() == 'hi' and r.size == 2 and r[1] == 105");
    for (const char* change : {"disp.req[0] = 1", "disp.req.size = 1", "disp.req.pos = 0", "disp.req:wf8(1)",
                               "disp.req:fromstring('x')"})
        EXPECT_EQ(run(change).code, errRet::scriptRunError) << change;
    EXPECT_EQ(request.asString(), "hi");
}

// Fault: once an append had reserved room, every later one reserved again
// (the room grew with each append), so n appends moved the bytes n times.
// Now the bytes move only when the room is used up: some 30 times for
// 10,000 appends (the room grows by 10/7 each time).
TEST(uBufferAppends, MoveTheBytesOnlyNowAndThen) {
    kvUtils::uBuffer buffer;
    const uint8_t* at = buffer.data();
    int moves = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(buffer.writeDouble(i));
        moves += buffer.data() != at ? 1 : 0;
        at = buffer.data();
    }
    EXPECT_EQ(buffer.size(), 80000u);
    EXPECT_LE(moves, 40);
}

// Fault: a script grew the answer buffer outside its run's memory ceiling
// (any size up to 2 GB). Now the growth counts with the heap against the
// ceiling (256 MB here): past it the change fails with "not enough memory"
// and the buffer keeps its contents; a shrink gives the bytes back.
TEST_F(dispatcherAdapters, ByteBufferGrowthCountsAgainstTheCeiling) {
    const struct {
        const char* text;
        bool fits;
    } rows[] = {
        {"disp.ans.size = 300 << 20", false},
        {"local s = string.rep('x', 64 << 20) disp.ans:fromstring(s .. s)", false},
        {"local b = disp.ans b.size = 255 << 20 b.pos = b.size for i = 1, 1 << 18 do b:wf8(i) end", false},
        {"local b = disp.ans for i = 1, 2 do b.size = 200 << 20 b.size = 0 end return true", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        answer.fromString("kept");
        errRet result = run(row.text, 0);
        if (row.fits) {
            EXPECT_EQ(result.code, errRet::success) << result.fullText();
            continue;
        }
        ASSERT_EQ(result.code, errRet::scriptRunError);
        EXPECT_TRUE(result.records.back().funName.ends_with("not enough memory")) << result.fullText();
        EXPECT_LE(answer.size(), size_t{256} << 20);
    }
}

TEST_F(dispatcherAdapters, DescribedVectorsOfTheFirstSession) {
    const size_t recordSize = sizeof(kvBaseTypes::zmTelemetryRecordStruct);
    ASSERT_EQ(recordSize, 872u);
    expectTrue("local v, n = app.gdsv(1) return n == 872 and v.dc > 10 and v[0].mn == '-eX' and v[-1] == nil "
               "and v[v.dc] == nil");
    expectTrue("local v, n = app.gdsv(0) local w, m = app.gdsv(3) return v == nil and n == 0 and w == nil and m == 0");
    expectTrue("local v, n = app.gdsv(2) return v ~= nil and n > 0");
    expectTrue("local v = app.gdsv(1) for i = 0, v.dc - 1 do local d = v[i] if d.mn == 'ns0t' then return d.of == 0 "
               "end end return 'no ns0t'");
    EXPECT_EQ(run("app.gdsv(1)[0].mn = 'x'").code, errRet::scriptRunError);
}

TEST_F(dispatcherAdapters, TasksReleasedAndAskedToStop) {
    kvApp::taskControl& tasks = *app_->getTaskControl();
    std::atomic<bool> released{false};
    std::atomic<bool> ready{false};
    std::thread worker([&] {
        const auto task = tasks.createTask(dt::trString("waiting worker"));
        ready = true;
        released = task && task->waitRun();
    });
    ASSERT_TRUE(kvTest::waitUntil([&] { return ready.load(); }, 30));
    EXPECT_FALSE(app_->isRunning());
    // The worker's task is the last one listed.
    const std::string find = "local last for i = 0, 1000 do local name, t = app.getTask(i) if t == nil then break end "
                             "if name == 'waiting worker' then last = t end end ";
    expectTrue(find + "last:setup(2) return last ~= nil");
    EXPECT_FALSE(released.load());
    expectTrue(find + "last:setup(3) return true");
    EXPECT_TRUE(kvTest::waitUntil([&] { return released.load(); }, 30));
    worker.join();

    expectTrue("local name, t, s = app.getTask(-1) return name == '' and t == nil and s == 0");
    expectTrue("local n = 0 while app.getTask(n) ~= '' do n = n + 1 end local name, t, s = app.getTask(n + 1000) "
               "return name == '' and t == nil and s == 0");
    run("return app.exit(true)");
    EXPECT_FALSE(tasks.isShuttingDown());
    expectTrue("return app.running() == false");
}

} // namespace
