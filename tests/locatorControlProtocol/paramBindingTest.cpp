// Bindings: resolving a named parameter, the text form of values, and typed
// reads and writes, in the C locale and under locales with a decimal comma.
#include "fakeConnection.h"
#include "lcpTestSupport.h"
#include "support/commaLocales.h"

#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/clientTools/paramBinding.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace lcpTest;
using namespace lcp;

namespace {

template <class T> bytes_t le(T value, size_t n = sizeof(T)) {
    bytes_t b(n);
    std::memcpy(b.data(), &value, n);
    return b;
}

// A parameter set holding one parameter "p" of the given type and value.
struct boundFixture {
    explicit boundFixture(uint32_t type, uint8_t size, const bytes_t& value, bool loaded = true) {
        c.params.storeDescription(std::make_shared<parameterDescription>("p", "P", 4, 0xFFFF, type, size, 0,
                                                                         nullptr, nullptr, false),
                                  operational);
        if (loaded)
            c.params.injectValue(4, operational, value);
    }
    bytes_t lastSent() const {
        for (auto it = c.sent.rbegin(); it != c.sent.rend(); ++it)
            if (it->code == cmdConfigSetValueCode)
                return bytes_t(it->payload.begin() + 5, it->payload.end());
        return {};
    }
    fakeConnection c;
    paramBinding binding{operational, "p"};
};

struct textCase {
    const char* name;
    uint32_t type;
    uint8_t size;
    bytes_t value;
    const char* text;
};

const textCase textCases[] = {
    {"float 12.5", 4, 4, le(12.5f), "12.5"},
    {"float 3", 4, 4, le(3.0f), "3"},
    {"float 0.9", 4, 4, le(0.9f), "0.9"},
    {"float 2.5", 4, 4, le(2.5f), "2.5"},
    {"double -0", 4, 8, le(-0.0), "-0"},
    {"double 0.9", 4, 8, le(0.9), "0.9"},
    {"double infinity", 4, 8, le(std::numeric_limits<double>::infinity()), ""},
    {"8-byte signed -5", 2, 8, le(int64_t(-5)), "-5"},
    {"2-byte signed", 2, 2, le(int16_t(-2)), "-2"},
    {"2-byte choice", 3, 2, le(uint16_t(0xFFFE)), "65534"},
    {"flag 1", 1, 1, {1}, "1"},
    {"flag 200", 1, 1, {200}, "200"},
    {"text", 5, 0, {'a', 'b'}, "ab"},
};

void checkTextTable() {
    for (const auto& c : textCases) {
        boundFixture f(c.type, c.size, c.value);
        EXPECT_EQ(f.c.params.getValueText(f.binding, "default"), c.text) << c.name;
    }
}

struct writeTextCase {
    const char* name;
    uint32_t type;
    uint8_t size;
    const char* text;
    bytes_t stored;
};

const writeTextCase writeTextCases[] = {
    {"1e3 into an integer", 2, 2, "1e3", le(int16_t(1))},
    {"1e3 into a float", 4, 4, "1e3", le(1000.0f)},
    {"1e3 into a double", 4, 8, "1e3", le(1000.0)},
    {"2.75 into a double", 4, 8, " 2.75x", le(2.75)},
    {"-7 into 1 byte", 2, 1, "-7", {0xF9}},
    {"text into an integer", 2, 4, "abc", le(int32_t(0))},
    {"flag", 1, 1, "12", {1}},
    {"choice", 3, 2, "258", {0x02, 0x01}},
    {"hex is not read", 4, 8, "0x10", le(0.0)},
};

void checkWriteTextTable() {
    for (const auto& c : writeTextCases) {
        boundFixture f(c.type, c.size, bytes_t(c.size, 0));
        EXPECT_TRUE(f.c.params.setValueText(f.binding, c.text)) << c.name;
        EXPECT_EQ(hexText(f.lastSent()), hexText(c.stored)) << c.name;
    }
}

} // namespace

TEST(LcpBindings, TextForm) {
    checkTextTable();
    transValue cut(4, 4);
    cut.data().resize(2);
    EXPECT_EQ(cut.toText(), "") << "2 bytes of a 4-byte value";
    transValue oddSize(2, 3);
    EXPECT_EQ(oddSize.toText(), "");
    transValue twoByteFlag(1, 2);
    EXPECT_EQ(twoByteFlag.toText(), "0");
}

TEST(LcpBindings, SetValueText) {
    checkWriteTextTable();
    boundFixture group(0, 0, {});
    EXPECT_FALSE(group.c.params.setValueText(group.binding, "1"));
    EXPECT_TRUE(group.c.sent.empty());
    boundFixture text(5, 0, {});
    EXPECT_TRUE(text.c.params.setValueText(text.binding, std::string(300, 'z')));
    EXPECT_EQ(text.lastSent().size(), 255u);
}

class LcpBindingsCommaLocale : public kvTest::commaLocaleTest {};

TEST_P(LcpBindingsCommaLocale, TextFormAndParsingStayWithThePoint) {
    checkTextTable();
    checkWriteTextTable();
    boundFixture f(5, 0, {});
    EXPECT_TRUE(f.c.params.setBoundValue(f.binding, 2.5));
    EXPECT_EQ(f.c.params.getValueText(f.binding, ""), "2.500000");
    EXPECT_DOUBLE_EQ(f.c.params.getBoundValue(f.binding, 0.0), 2.5);
}

KV_INSTANTIATE_COMMA_LOCALES(LcpBindingsCommaLocale);

TEST(LcpBindings, ResolvesAfterTheLoadAndAgainAfterAReset) {
    boundFixture f(2, 4, {}, false);
    bool ok = true;
    EXPECT_EQ(f.c.params.getBoundValue(f.binding, 255, &ok), 255);
    EXPECT_FALSE(ok) << "described, but no value loaded yet";
    f.c.params.injectValue(4, operational, le(int32_t(42)));
    EXPECT_EQ(f.c.params.getBoundValue(f.binding, 255, &ok), 42);
    EXPECT_TRUE(ok);

    // A reload may give the parameter another id.
    f.c.params.reset();
    EXPECT_EQ(f.c.params.getBoundValue(f.binding, -1, &ok), -1);
    EXPECT_FALSE(ok);
    f.c.params.storeDescription(
        std::make_shared<parameterDescription>("p", "P", 9, 0xFFFF, 2, 4, 0, nullptr, nullptr, false),
        operational);
    f.c.params.injectValue(9, operational, le(int32_t(43)));
    EXPECT_EQ(f.c.params.getBoundValue(f.binding, -1, &ok), 43);

    // Used with another parameter set, the binding resolves there.
    boundFixture other(2, 4, le(int32_t(7)));
    EXPECT_EQ(other.c.params.getBoundValue(f.binding, -1), 7);
    EXPECT_EQ(f.binding.owner, &other.c.params);
}

TEST(LcpBindings, TypedReads) {
    struct readCase {
        const char* name;
        uint32_t type;
        uint8_t size;
        bytes_t value;
        double asDouble;
    };
    const readCase cases[] = {
        {"signed 0xFFFE", 2, 2, {0xFE, 0xFF}, -2.0},
        {"choice 0xFFFE", 3, 2, {0xFE, 0xFF}, 65534.0},
        {"text 12.5abc", 5, 0, {'1', '2', '.', '5', 'a', 'b', 'c'}, 12.5},
        {"text abc", 5, 0, {'a', 'b', 'c'}, 0.0},
        {"float", 4, 4, le(0.25f), 0.25},
        {"flag 2 bytes", 1, 2, {1, 1}, 0.0},
    };
    for (const auto& c : cases) {
        boundFixture f(c.type, c.size, c.value);
        bool ok = false;
        EXPECT_EQ(f.c.params.getBoundValue(f.binding, -99.0, &ok), c.asDouble) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
    boundFixture zero(4, 8, le(0.0));
    EXPECT_FALSE(zero.c.params.getBoundValue(zero.binding, true));
    boundFixture nan(4, 8, le(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(nan.c.params.getBoundValue(nan.binding, false));
    boundFixture truncated(4, 8, le(-2.9));
    EXPECT_EQ(truncated.c.params.getBoundValue(truncated.binding, 0), -2);
    boundFixture huge(4, 8, le(1e300));
    EXPECT_EQ(huge.c.params.getBoundValue(huge.binding, 0), std::numeric_limits<int>::max());
    boundFixture lowBits(2, 4, le(int32_t(0x12345)));
    EXPECT_EQ(lowBits.c.params.getBoundValue(lowBits.binding, (unsigned short)0), 0x2345);
    boundFixture malformed(2, 4, {}, false);
    malformed.c.params.injectValue(4, operational, {1, 2}); // refused: stays 4 zero bytes
    bool ok = false;
    EXPECT_EQ(malformed.c.params.getBoundValue(malformed.binding, 5, &ok), 0);
    EXPECT_TRUE(ok);
}

TEST(LcpBindings, TypedWrites) {
    {
        boundFixture f(3, 1, {0});
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, 2.9));
        EXPECT_EQ(f.lastSent(), (bytes_t{2}));
    }
    {
        boundFixture f(5, 0, {});
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, 2.9));
        EXPECT_EQ(f.c.params.getValueText(f.binding, ""), "2.900000");
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, 4000000000u));
        EXPECT_EQ(f.c.params.getValueText(f.binding, ""), "4000000000");
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, true));
        EXPECT_EQ(f.c.params.getValueText(f.binding, ""), "1");
    }
    {
        boundFixture f(2, 4, le(int32_t(0)));
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, true));
        EXPECT_EQ(f.lastSent(), (bytes_t{1, 0, 0, 0}));
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, -1e12));
        EXPECT_EQ(f.lastSent(), le(std::numeric_limits<int32_t>::min())) << "out of range: saturated";
    }
    {
        boundFixture f(2, 8, le(int64_t(0)));
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, -5LL));
        EXPECT_EQ(f.lastSent(), le(int64_t(-5)));
    }
    {
        boundFixture f(4, 4, le(0.0f));
        EXPECT_TRUE(f.c.params.setBoundValue(f.binding, 7));
        EXPECT_EQ(f.lastSent(), le(7.0f));
    }
    {
        boundFixture f(3, 4, le(int32_t(0)));
        EXPECT_FALSE(f.c.params.setBoundValue(f.binding, 1)) << "a 4-byte choice is not handled";
        EXPECT_TRUE(f.c.sent.empty());
    }
    {
        boundFixture f(2, 2, le(int16_t(0)));
        f.c.ready = false;
        EXPECT_FALSE(f.c.params.setBoundValue(f.binding, 300)) << "not ready: nothing sent";
        EXPECT_EQ(f.c.params.getBoundValue(f.binding, 0), 300) << "the stored value changed all the same";
    }
    {
        boundFixture f(2, 2, {}, false);
        EXPECT_FALSE(f.c.params.setBoundValue(f.binding, 1)) << "no value loaded";
        paramBinding missing(operational, "nothing");
        EXPECT_FALSE(f.c.params.setValueText(missing, "1"));
        EXPECT_EQ(f.c.params.getValueText(missing, "def"), "def");
    }
}

// Fault: a pointing button pressed twice on a loaded machine moved the
// antenna by the wrong step. The second press read the target back from an
// update the locator had sent before it took the first write, which put the
// replaced value back for a moment. The locator answers in order: until a
// write is answered (or times out, or its connection goes), updates of that
// parameter keep the written value.
TEST(LcpBindings, UpdatesOlderThanAnUnansweredWriteKeepTheWrittenValue) {
    const auto read = [](boundFixture& f) { return f.c.params.getBoundValue<double>(f.binding, -1.0); };
    const auto writes = [](const boundFixture& f) { return f.c.open(cmdConfigSetValueCode); };

    boundFixture f(4, 8, le(16.0));
    ASSERT_TRUE(f.c.params.setBoundValue(f.binding, 11.0));
    const size_t trapsBefore = f.c.traps.size();
    EXPECT_TRUE(f.c.params.injectValue(4, operational, le(16.0)));
    EXPECT_EQ(read(f), 11.0) << "an update sent before the write";
    EXPECT_EQ(f.c.traps.size(), trapsBefore + 1) << "the trap is called for it all the same";

    ASSERT_TRUE(f.c.params.setBoundValue(f.binding, 10.0));
    ASSERT_EQ(writes(f).size(), 2u);
    f.c.answer(writes(f)[0], cmdConfigSetValueAckCode, {});
    EXPECT_TRUE(f.c.params.injectValue(4, operational, le(11.0)));
    EXPECT_EQ(read(f), 10.0) << "sent after the first write, before the second";
    f.c.answer(writes(f)[0], cmdConfigSetValueAckCode, {});
    EXPECT_TRUE(f.c.params.injectValue(4, operational, le(12.0)));
    EXPECT_EQ(read(f), 12.0) << "every write answered: the locator's own value";

    // A write that is never answered holds updates back only until it ends.
    struct endCase {
        const char* name;
        void (*end)(fakeConnection&, size_t);
    };
    const endCase ends[] = {
        {"timed out", [](fakeConnection& c, size_t i) { c.expire(i); }},
        {"cancelled", [](fakeConnection& c, size_t i) { c.cancel(i); }},
    };
    for (const endCase& e : ends) {
        boundFixture g(4, 8, le(16.0));
        ASSERT_TRUE(g.c.params.setBoundValue(g.binding, 11.0));
        e.end(g.c, writes(g)[0]);
        EXPECT_TRUE(g.c.params.injectValue(4, operational, le(13.0)));
        EXPECT_EQ(read(g), 13.0) << e.name;
    }

    // Another parameter, or the same id in the other tree, is not held back.
    boundFixture h(4, 8, le(16.0));
    h.c.params.storeDescription(
        std::make_shared<parameterDescription>("q", "Q", 4, 0xFFFF, 4, 8, 0, nullptr, nullptr, false),
        configuration);
    paramBinding other{configuration, "q"};
    ASSERT_TRUE(h.c.params.injectValue(4, configuration, le(1.0)));
    ASSERT_TRUE(h.c.params.setBoundValue(h.binding, 11.0));
    EXPECT_TRUE(h.c.params.injectValue(4, configuration, le(2.0)));
    EXPECT_EQ(h.c.params.getBoundValue<double>(other, -1.0), 2.0);

    // A write the connection registered but could not send ends once, at its
    // refusal: its later time-out or cancellation leaves the hold of the
    // write before it standing.
    for (const endCase& e : ends) {
        boundFixture m(4, 8, le(16.0));
        ASSERT_TRUE(m.c.params.setBoundValue(m.binding, 11.0));
        m.c.takes = false;
        m.c.registersRefused = true;
        ASSERT_TRUE(m.c.params.setBoundValue(m.binding, 10.0));
        ASSERT_EQ(writes(m).size(), 2u);
        e.end(m.c, writes(m)[1]);
        EXPECT_TRUE(m.c.params.injectValue(4, operational, le(13.0)));
        EXPECT_EQ(read(m), 10.0) << e.name << ": the first write is still unanswered";
        m.c.answer(writes(m)[0], cmdConfigSetValueAckCode, {});
        EXPECT_TRUE(m.c.params.injectValue(4, operational, le(14.0)));
        EXPECT_EQ(read(m), 14.0) << e.name;
    }

    // A connection that does not take the write never answers it.
    boundFixture k(4, 8, le(16.0));
    k.c.takes = false;
    ASSERT_TRUE(k.c.params.setBoundValue(k.binding, 11.0));
    EXPECT_TRUE(k.c.params.injectValue(4, operational, le(14.0)));
    EXPECT_EQ(read(k), 14.0);
}
