/*
 * Checks how data locks are written to and read from a byte stream, which indexes they cover and
 * how a list of them is merged. Small helpers build locks through the setters and turn them into
 * byte strings, so a test can compare single offsets, cut or alter the bytes and feed them back to
 * readFrom. The merge tests start from an empty vector, pass locks to mergeDataLock one after
 * another and look at the list that remains. Its order matters there, because later locks are
 * matched against what earlier ones left behind.
 */
#include "utilities/dataLocks.h"

#include "support/allocationProbe.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kvBaseTypes;

namespace {

// The type is a plain integer, so tests can also build locks with numbers that stand for no known
// type, such as 2, -1 or 7.
dataLock_t rangeLock(int32_t type, int32_t first, int32_t last, int32_t target = dataLock_t::targetOperator) {
    dataLock_t l;
    l.setLockType(type);
    l.setFromIndex(first);
    l.setToIndex(last);
    l.setLockTarget(target);
    return l;
}

// Gives the serialised fields values that differ from a default lock, so a field lost on the way
// shows up in a comparison. 0x01020304 has four different bytes and reveals the byte order, while
// -2 checks that the sign survives.
dataLock_t fullLock() {
    dataLock_t l = rangeLock(dataLock_t::lockFromPointToPoint, 0x01020304, -2, dataLock_t::targetReport);
    l.setComment("abc");
    l.setDescription(dt::trString("Locked by report", "reports::reportContext"));
    dataLock_t::reservedBytes_t reserved{};
    for (size_t i = 0; i < reserved.size(); ++i)
        reserved[i] = static_cast<uint8_t>(0xA0 + i);
    l.setReserved(reserved);
    return l;
}

// The optional count receives what writeTo reports, kept apart from the string's own size so that
// tests can check one against the other.
std::string written(const dataLock_t& l, uint32_t* count = nullptr) {
    std::ostringstream out;
    const uint32_t n = l.writeTo(out);
    if (count)
        *count = n;
    return out.str();
}

// Keeps the order of the list, so a comparison also proves that merging neither reorders entries
// nor inserts new ones in the middle.
std::vector<std::pair<int32_t, int32_t>> ranges(const std::vector<dataLock_t>& locks) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& l : locks)
        out.emplace_back(l.fromIndex(), l.toIndex());
    return out;
}

using rangeList = std::vector<std::pair<int32_t, int32_t>>;

} // namespace

TEST(DataLockBinary, DefaultLockIs45Bytes) {
    uint32_t count = 0;
    const std::string bytes = written(dataLock_t(), &count);
    // The smallest form is 1 marker byte, four 4-byte integers, 16 reserved bytes and three 4-byte
    // string lengths: 1 + 16 + 16 + 12 = 45.
    EXPECT_EQ(count, 45u);
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(bytes[0], 'q');
    EXPECT_EQ(bytes.substr(1), std::string(44, '\0'));

    std::istringstream in(bytes);
    // Reading starts from a filled lock, so the zeros and empty strings in the stream must really
    // replace old content.
    dataLock_t back = fullLock();
    EXPECT_EQ(back.readFrom(in), 45u);
    EXPECT_EQ(back, dataLock_t());
}

TEST(DataLockBinary, LayoutIsLittleEndianWithLengthPrefixedStrings) {
    uint32_t count = 0;
    const std::string b = written(fullLock(), &count);
    // 45 + 3 (comment) + 22 (context) + 16 (text)
    ASSERT_EQ(b.size(), 45u + 3 + 22 + 16);
    EXPECT_EQ(count, b.size());
    // The pieces with zero bytes are given an explicit length, since a string built from a plain
    // literal would end at the first zero. After the marker come the first and the last index,
    // then two integers that are both 1 here.
    const std::string expectedHead = std::string("q") + "\x04\x03\x02\x01" +
                                     std::string("\xFE\xFF\xFF\xFF", 4) + std::string("\x01\0\0\0", 4) +
                                     std::string("\x01\0\0\0", 4);
    EXPECT_EQ(b.substr(0, 17), expectedHead);
    // The 16 reserved bytes sit at offsets 17 to 32 and run from 0xA0 to 0xA0 + 15 = 0xAF.
    EXPECT_EQ(static_cast<uint8_t>(b[17]), 0xA0);
    EXPECT_EQ(static_cast<uint8_t>(b[32]), 0xAF);
    EXPECT_EQ(b.substr(33, 7), std::string("\x03\0\0\0abc", 7));
    // The context precedes the text. Its length 0x16 is 22, so the next length field starts at 40
    // + 4 + 22 = 66, and the 16 bytes of text fill 70 to 85.
    EXPECT_EQ(b.substr(40, 4), std::string("\x16\0\0\0", 4));
    EXPECT_EQ(b.substr(44, 22), "reports::reportContext");
    EXPECT_EQ(b.substr(66, 4), std::string("\x10\0\0\0", 4));
    EXPECT_EQ(b.substr(70), "Locked by report");
}

TEST(DataLockBinary, ReportLockWithoutContextIs64Bytes) {
    dataLock_t l;
    l.setComment("abc");
    l.setDescription(dt::trString("Locked by report"));
    uint32_t count = 0;
    // An empty context still costs its 4-byte length field, which the 45 already include: 45 + 3 +
    // 16 = 64.
    EXPECT_EQ(written(l, &count).size(), 64u);
    EXPECT_EQ(count, 64u);
}

TEST(DataLockBinary, RoundTripKeepsEverythingButRemoveExtra) {
    dataLock_t original = fullLock();
    original.setRemoveExtra(true);
    uint32_t count = 0;
    std::istringstream in(written(original, &count));
    dataLock_t back;
    EXPECT_EQ(back.readFrom(in), count);
    EXPECT_FALSE(back.removeExtra());
    // The flag is not part of the stream, so it has to be cleared here before the two locks can be
    // expected to match.
    original.setRemoveExtra(false);
    EXPECT_EQ(back, original);
}

TEST(DataLockBinary, ConsecutiveLocksReadFromOneStream) {
    dataLock_t second = rangeLock(dataLock_t::lockToPoint, 0, 50);
    second.setDescription(dt::trString("mine"));
    std::istringstream in(written(fullLock()) + written(second));
    dataLock_t a, b;
    // A read must stop exactly behind its own lock, or the next one would not find its marker. The
    // first takes 86 bytes, the second 45 + 4 for "mine" = 49.
    EXPECT_EQ(a.readFrom(in), 86u);
    EXPECT_EQ(b.readFrom(in), 49u);
    EXPECT_EQ(a, fullLock());
    EXPECT_EQ(b, second);
}

TEST(DataLockBinary, LongStringsAreCut) {
    dataLock_t l;
    l.setComment(std::string(600000, 'c'));
    uint32_t count = 0;
    const std::string b = written(l, &count);
    // Only the comment is filled, so the total is the fixed 45 bytes plus the cut string. The
    // length prefix has to give the cut length as well, otherwise the reader would look for the
    // two remaining strings in the wrong place.
    EXPECT_EQ(count, 45u + dataLock_t::maxStringBytes);
    EXPECT_EQ(b.size(), count);
    std::istringstream in(b);
    dataLock_t back;
    EXPECT_EQ(back.readFrom(in), count);
    EXPECT_EQ(back.comment(), std::string(dataLock_t::maxStringBytes, 'c'));
}

TEST(DataLockBinary, WrongMarkerLeavesLockUnchanged) {
    // An empty stream is treated like a wrong marker: one byte is reported although none could be
    // read, and the lock keeps its content.
    for (const std::string& bytes : {std::string("p") + std::string(44, '\0'), std::string()}) {
        std::istringstream in(bytes);
        dataLock_t l = fullLock();
        EXPECT_EQ(l.readFrom(in), 1u);
        EXPECT_EQ(l, fullLock());
    }
}

// Every cut of a valid form must report fewer bytes than were written, so
// that the caller's section check rejects it, and fails within a section
// that claims the whole lock.
TEST(DataLockBinary, TruncatedStreamShowsInTheCount) {
    uint32_t full = 0;
    const std::string b = written(fullLock(), &full);
    // Starts at 1 because an empty stream reports one byte, which would exceed a cut of 0.
    for (size_t cut = 1; cut < b.size(); ++cut) {
        std::istringstream in(b.substr(0, cut));
        dataLock_t l;
        const uint32_t count = l.readFrom(in);
        EXPECT_LE(count, cut) << "cut at " << cut;
        EXPECT_LT(count, full) << "cut at " << cut;
        std::istringstream again(b.substr(0, cut));
        dataLock_t bounded;
        uint32_t consumed = 0;
        // The section size passed in is that of the whole lock, so the failure must come from the
        // stream ending early and not from the size limit.
        EXPECT_FALSE(bounded.readFrom(again, full, consumed)) << "cut at " << cut;
        // Marker, integers and reserved bytes make up the first 33 bytes. They are applied
        // together or not at all; from 33 on, a cut falls into the strings and the lock may
        // already hold the new numbers.
        if (cut < 33) {
            EXPECT_EQ(l, dataLock_t()) << "a cut fixed block must not change the lock";
        }
    }
}

TEST(DataLockBinary, OversizedLengthIsNotRead) {
    std::string b = written(fullLock());
    // Comment length field at offset 33: claim 0x80001 bytes.
    b.replace(33, 4, std::string("\x01\x00\x08\x00", 4));
    std::istringstream in(b);
    dataLock_t l;
    l.setComment("keep");
    // The claimed 0x80001 is one more than the longest string allowed. The reader gives up at that
    // field and does not count its 4 bytes, so the result is 33; the fixed block has been applied
    // by then, but the old comment stays.
    EXPECT_EQ(l.readFrom(in), 33u);
    EXPECT_EQ(l.comment(), "keep");
    EXPECT_EQ(l.fromIndex(), 0x01020304);
}

// Within a section of known size: only a whole lock inside it counts, and no
// string is allocated for a length the section cannot hold.
TEST(DataLockBinary, ReadWithinAvailableBytes) {
    uint32_t full = 0;
    const std::string whole = written(fullLock(), &full);
    std::string forged = whole;
    // This length, 0x80000 or 524288, is allowed for a string as such. It must be refused only
    // because the section has 86 bytes.
    forged.replace(33, 4, std::string("\x00\x00\x08\x00", 4)); // comment of maxStringBytes
    struct sectionCase {
        const char* name;
        std::string bytes;
        uint32_t available;
        bool ok;
    };
    const sectionCase cases[] = {
        {"exact section", whole, full, true},
        {"longer section", whole + "zz", full + 2, true},
        {"section one byte short", whole, full - 1, false},
        {"section shorter than the fixed part", whole, 32, false},
        {"wrong marker", "p" + whole.substr(1), full, false},
        {"string length beyond the section", forged, full, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        dataLock_t l;
        // Larger than the biggest section used here, which is 88 bytes, so the check against the
        // available size fails if the call leaves this value untouched.
        uint32_t consumed = 99;
        // Created after the stream and the lock, so that their set-up does not count towards the
        // largest allocation.
        kvTest::allocationProbe probe;
        EXPECT_EQ(l.readFrom(in, c.available, consumed), c.ok);
        EXPECT_LE(consumed, c.available);
        if (c.ok) {
            EXPECT_EQ(consumed, full);
            EXPECT_EQ(l, fullLock());
        }
        // The size check runs only where allocations can be observed. The limit of 4096 lies far
        // above the real strings of at most 22 bytes and far below the forged 524288.
        if (kvTest::allocationProbe::available()) {
            EXPECT_LT(probe.largest(), 4096u);
        }
    }
}

TEST(DataLockCoverage, ByType) {
    struct coverCase {
        dataLock_t lock;
        std::vector<int64_t> covered;
        std::vector<int64_t> notCovered;
    };
    // Both ends of a range are covered. A lock to a point ignores its first index, so 99 to 10
    // still covers 0 to 10, and with -1 as its last index it covers nothing. Types 2 and -1 cover
    // no index whatever their range says.
    const coverCase cases[] = {
        {rangeLock(dataLock_t::lockToPoint, 99, 10), {0, 5, 10}, {11, 100}},
        {rangeLock(dataLock_t::lockFromPointToPoint, 5, 10), {5, 7, 10}, {4, 11, 0}},
        {rangeLock(2, 0, 10), {}, {0, 5, 10}},
        {rangeLock(-1, 0, 10), {}, {0}},
        {rangeLock(dataLock_t::lockToPoint, 0, -1), {}, {0, 1}},
    };
    for (const auto& c : cases) {
        for (int64_t i : c.covered)
            EXPECT_TRUE(c.lock.covers(i)) << "type " << c.lock.lockType() << " index " << i;
        for (int64_t i : c.notCovered)
            EXPECT_FALSE(c.lock.covers(i)) << "type " << c.lock.lockType() << " index " << i;
    }
    // One covering lock in the list is enough. 25 lies in the second range, 15 in the gap between
    // the two, and an empty list locks nothing.
    const std::vector<dataLock_t> list = {rangeLock(1, 5, 10), rangeLock(1, 20, 30)};
    EXPECT_TRUE(isIndexLocked(list, 25));
    EXPECT_FALSE(isIndexLocked(list, 15));
    EXPECT_FALSE(isIndexLocked({}, 0));
}

TEST(DataLockMerge, ToPointKeepsTheFurthestLock) {
    std::vector<dataLock_t> locks;
    dataLock_t first = rangeLock(dataLock_t::lockToPoint, 0, 100);
    first.setComment("first");
    dataLock_t second = rangeLock(dataLock_t::lockToPoint, 0, 80);
    second.setComment("second");
    dataLock_t third = rangeLock(dataLock_t::lockToPoint, 0, 120);
    third.setComment("third");
    third.setRemoveExtra(true);

    // The result tells whether the lock was absorbed by an existing entry: false means that it was
    // appended as a new one.
    EXPECT_FALSE(mergeDataLock(locks, first));
    // 80 lies within the 100 already locked, so the call counts as merged but changes neither the
    // range nor the comment.
    EXPECT_TRUE(mergeDataLock(locks, second));
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0], first);
    EXPECT_TRUE(mergeDataLock(locks, third));
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0], third); // whole content taken over
}

TEST(DataLockMerge, FromPointToPointNeverBridgesAGap) {
    struct step {
        int32_t first;
        int32_t last;
        rangeList after;
    };
    // Each row builds on the list left by the rows before it, so rows cannot be reordered or
    // removed on their own. Every entry grows by itself and entries are not joined with each
    // other: adding 24 to 28 extends 10 to 25 up to 28 and 27 to 40 down to 24, which leaves two
    // overlapping ranges.
    const step steps[] = {
        {10, 20, {{10, 20}}},
        {15, 18, {{10, 20}}},                   // inside
        {30, 40, {{10, 20}, {30, 40}}},         // a gap: a range of its own
        {21, 25, {{10, 25}, {30, 40}}},         // adjacent after the end
        {27, 29, {{10, 25}, {27, 40}}},         // adjacent before the start
        {24, 28, {{10, 28}, {24, 40}}},         // touches both: both grow
        {5, 50, {{10, 28}, {24, 40}, {5, 50}}}, // past both ends of each
        {60, 70, {{10, 28}, {24, 40}, {5, 50}, {60, 70}}},
        {0, 3, {{10, 28}, {24, 40}, {5, 50}, {60, 70}, {0, 3}}}, // before, with a gap
    };
    std::vector<dataLock_t> locks;
    for (const auto& s : steps) {
        mergeDataLock(locks, rangeLock(dataLock_t::lockFromPointToPoint, s.first, s.last));
        EXPECT_EQ(ranges(locks), s.after) << "after adding [" << s.first << ", " << s.last << "]";
    }
}

TEST(DataLockMerge, RecordsBetweenSeparateRangesStayFree) {
    std::vector<dataLock_t> locks;
    mergeDataLock(locks, rangeLock(dataLock_t::lockFromPointToPoint, 10, 20));
    mergeDataLock(locks, rangeLock(dataLock_t::lockFromPointToPoint, 30, 40));
    // The two ranges must not be turned into one from 10 to 40, as that would lock the nine
    // indexes from 21 to 29 which nobody asked for.
    for (int64_t i = 21; i < 30; ++i)
        EXPECT_FALSE(isIndexLocked(locks, i)) << i;
    EXPECT_TRUE(isIndexLocked(locks, 20));
    EXPECT_TRUE(isIndexLocked(locks, 30));
}

TEST(DataLockMerge, MergedRangeKeepsItsOwnTexts) {
    std::vector<dataLock_t> locks;
    dataLock_t a = rangeLock(dataLock_t::lockFromPointToPoint, 10, 20);
    a.setComment("a");
    dataLock_t b = rangeLock(dataLock_t::lockFromPointToPoint, 15, 30);
    b.setComment("b");
    mergeDataLock(locks, a);
    EXPECT_TRUE(mergeDataLock(locks, b));
    ASSERT_EQ(locks.size(), 1u);
    // Unlike a lock to a point, where the further lock replaces the entry completely, a grown
    // range takes over only the new end, here 30, and drops the comment of the lock that was
    // added.
    EXPECT_EQ(locks[0].comment(), "a");
    EXPECT_EQ(locks[0].toIndex(), 30);
}

TEST(DataLockMerge, OnlySameTypeAndTargetMerge) {
    std::vector<dataLock_t> locks;
    mergeDataLock(locks, rangeLock(dataLock_t::lockFromPointToPoint, 10, 20, dataLock_t::targetOperator));
    EXPECT_FALSE(
        mergeDataLock(locks, rangeLock(dataLock_t::lockFromPointToPoint, 10, 20, dataLock_t::targetReport)));
    // The range 0 to 15 overlaps the first entry and has the same target, but its type differs, so
    // it becomes the third entry.
    EXPECT_FALSE(mergeDataLock(locks, rangeLock(dataLock_t::lockToPoint, 0, 15, dataLock_t::targetOperator)));
    EXPECT_EQ(locks.size(), 3u);
    // Unknown types are kept but never merge, not even with each other.
    EXPECT_FALSE(mergeDataLock(locks, rangeLock(7, 0, 5)));
    EXPECT_FALSE(mergeDataLock(locks, rangeLock(7, 0, 5)));
    EXPECT_EQ(locks.size(), 5u);
}
