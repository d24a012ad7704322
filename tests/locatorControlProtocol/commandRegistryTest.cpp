// The command registry: the 23 registered codes with their rights and
// directions, and factories that build the command from a received packet.
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/proto/authCommands.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"

#include <gtest/gtest.h>
#include <set>

using namespace lcpTest;

// The table is written out independently of the registry. Equal sizes, no code registered twice
// and every table entry found together mean that the registry holds exactly these codes.
TEST(LcpCommandRegistry, EveryCodeWithItsMaskAndDirection) {
    struct entry {
        uint16_t code;
        uint16_t mask;
        bool fromLocator;
    };
    const entry table[] = {
        {0x1001, 0x00, false}, {0x1002, 0x00, true},  {0x1003, 0x00, false}, {0x1004, 0x00, true},
        {0x2001, 0x02, false}, {0x2002, 0x02, true},  {0x3001, 0x01, true},  {0x3002, 0x01, true},
        {0x3003, 0x01, true},  {0x4001, 0x40, false}, {0x4002, 0x40, true},  {0x4003, 0x40, true},
        {0x5001, 0x30, false}, {0x5002, 0x30, true},  {0x5010, 0x30, false}, {0x5011, 0x30, true},
        {0x5021, 0x30, false}, {0x5022, 0x30, true},  {0x5031, 0x0C, false}, {0x5032, 0x0C, true},
        {0x5041, 0x30, false}, {0x5042, 0x30, true},  {0x5051, 0x30, false},
    };
    ASSERT_EQ(std::size(table), 23u);
    EXPECT_EQ(lcp::registeredCommands().size(), 23u);
    std::set<uint32_t> seen;
    // insert reports false in its second member when the code is already in the set.
    for (const auto& r : lcp::registeredCommands())
        EXPECT_TRUE(seen.insert(r.code).second) << "code registered twice: " << r.code;
    for (const entry& e : table) {
        const lcp::commandRegistration_t* r = lcp::findCommandRegistration(e.code);
        ASSERT_NE(r, nullptr) << std::hex << e.code;
        EXPECT_EQ(r->accessMask, e.mask) << std::hex << e.code;
        EXPECT_EQ(r->fromLocator, e.fromLocator) << std::hex << e.code;
        ASSERT_TRUE(r->factory);
        // The factory builds the command of that code from a packet of it.
        const auto built = r->factory(received(e.code, bytes_t(40, 0)));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getCommand(), e.code);
    }
}

TEST(LcpCommandRegistry, UnregisteredCodesFindNothing) {
    // 0x5052 is a code in use, the subscribe acknowledgement, but it has no registration. The
    // others are zero, the value after the last login code and the highest 16-bit value.
    for (uint16_t code : {uint16_t(0x5052), uint16_t(0), uint16_t(0x1005), uint16_t(0xFFFF)})
        EXPECT_EQ(lcp::findCommandRegistration(code), nullptr) << std::hex << code;
}

TEST(LcpCommandRegistry, FactoriesReadWithTheCommandsReader) {
    const auto* r = lcp::findCommandRegistration(0x1004);
    ASSERT_NE(r, nullptr);
    const lcp::packet shortOne = received(0x1004, {0x30});
    // The cast is not checked at run time; it relies on the factory of 0x1004 building a
    // cmdAuthLevelAck. The mask needs two bytes and the packet has one, so the command is invalid.
    const auto cut = std::static_pointer_cast<lcp::cmdAuthLevelAck>(r->factory(shortOne));
    EXPECT_FALSE(cut->isValid());
    EXPECT_TRUE(shortOne.isValid()) << "the packet itself stays untouched";

    const lcp::packet whole = received(0x1004, {0x30, 0x00});
    const auto a = std::static_pointer_cast<lcp::cmdAuthLevelAck>(r->factory(whole));
    // The same packet is read twice. Both commands must start at the first byte and find 30 00,
    // the mask 0x30 with its low byte first, so no reading position may be shared.
    const auto b = std::static_pointer_cast<lcp::cmdAuthLevelAck>(r->factory(whole));
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a->isValid());
    EXPECT_EQ(a->getAccessMask(), 0x30);
    EXPECT_EQ(b->getAccessMask(), 0x30);
}
