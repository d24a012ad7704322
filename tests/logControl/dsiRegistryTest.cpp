#include "logControl/dsiRegistry.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(v));
    return text;
}

std::string dump() {
    std::ostringstream out;
    dsiPrintState(out);
    return out.str();
}

// The registers are process-wide: every test leaves them all 0.
void clearRegisters() {
    for (int32_t bank = 0; bank < 3; ++bank)
        for (uint8_t i = 0; i < 8; ++i)
            dsiSetRegister(bank, i, 0);
}

struct DsiRegistry : ::testing::Test {
    void SetUp() override { clearRegisters(); }
    void TearDown() override { clearRegisters(); }
};

} // namespace

TEST_F(DsiRegistry, NothingSetDumpsNothing) {
    dsiObject_t* quiet = dsiCreateObject("quiet");
    EXPECT_EQ(dump(), "");
    dsiReleaseObject(quiet);
}

TEST_F(DsiRegistry, OneRegisterGivesItsBankLineOnly) {
    dsiSetRegister(2, 5, 2);
    std::string bank2 = hex(2) + " :";
    for (int i = 0; i < 8; ++i)
        bank2 += " " + hex(i == 5 ? 2 : 0);
    EXPECT_EQ(dump(), "\r\n*** DSI REGISTERS MAP ***\r\n" + bank2 + "\r\n\r\n*** DSI END ***\r\n");
}

TEST_F(DsiRegistry, OutOfRangeSettersChangeNothing) {
    dsiObject_t* object = dsiCreateObject("bounds");
    dsiSetObjectValue(object, 8, 1);
    dsiSetObjectValue(object, 255, 1);
    dsiSetObjectValue(nullptr, 0, 1);
    dsiSetRegister(3, 0, 1);
    dsiSetRegister(-1, 0, 1);
    dsiSetRegister(0, 8, 1);
    EXPECT_EQ(dump(), "");
    dsiReleaseObject(object);
    dsiReleaseObject(nullptr);
}

TEST_F(DsiRegistry, ObjectsInCreationOrderWithoutTheAllZeroOnes) {
    dsiObject_t* first = dsiCreateObject("Log cleaner task");
    dsiObject_t* silent = dsiCreateObject("silent");
    dsiObject_t* last = dsiCreateObject("Audio worker");
    dsiSetObjectValue(last, 0, 0x410001);
    dsiSetObjectValue(first, 7, 0xFFFFFFFFFFFFFFFFull);
    dsiSetRegister(0, 0, 0xAB);

    std::string bank0 = hex(0) + " : " + hex(0xAB);
    for (int i = 1; i < 8; ++i)
        bank0 += " " + hex(0);
    std::string firstLine, lastLine;
    for (int i = 0; i < 8; ++i) {
        firstLine += hex(i == 7 ? 0xFFFFFFFFFFFFFFFFull : 0) + " ";
        lastLine += hex(i == 0 ? 0x410001 : 0) + " ";
    }
    EXPECT_EQ(dump(), "\r\n*** DSI REGISTERS MAP ***\r\n" + bank0 + "\r\n" +
                          "\r\n*** DSI OBJECTS MAP ***\r\n" + firstLine + "object: Log cleaner task\r\n" +
                          lastLine + "object: Audio worker\r\n" + "\r\n*** DSI END ***\r\n");

    // A released object leaves the listing; the others stay as they were.
    dsiReleaseObject(first);
    EXPECT_EQ(dump(), "\r\n*** DSI REGISTERS MAP ***\r\n" + bank0 + "\r\n" +
                          "\r\n*** DSI OBJECTS MAP ***\r\n" + lastLine + "object: Audio worker\r\n" +
                          "\r\n*** DSI END ***\r\n");
    dsiReleaseObject(silent);
    dsiReleaseObject(last);
}

// Workers create, fill and release their objects while a dump is printed.
TEST_F(DsiRegistry, CreateSetReleaseWhileDumping) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w, &stop] {
            for (int round = 0; round < 300 && !stop.load(); ++round) {
                dsiObject_t* object = dsiCreateObject("worker " + std::to_string(w));
                for (uint8_t i = 0; i < 8; ++i)
                    dsiSetObjectValue(object, i, static_cast<uint64_t>(round + 1));
                dsiSetRegister(1, static_cast<uint8_t>(w), static_cast<uint64_t>(round));
                dsiReleaseObject(object);
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        const std::string text = dump();
        if (!text.empty()) {
            EXPECT_NE(text.find("*** DSI END ***"), std::string::npos);
        }
    }
    stop = true;
    for (auto& t : workers)
        t.join();
    clearRegisters();
    EXPECT_EQ(dump(), "");
}
