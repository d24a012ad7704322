/*
 * Pins down the byte format of saved options and how reading copes with damaged input. Small
 * builders put together headers and records by hand, and the tests compare them with what a holder
 * writes or feed them to loadFromFile() and readFromStream(). A file is a 12-byte header with a
 * record count followed by the records; the stream calls handle the bare records, and the caller
 * carries the byte and record counts. Tests that need real files use a fixture with a directory of
 * its own for each test.
 */
#include "options/optionsFile.h"

#include "options/kvOptionsHolder.h"
#include "support/commaLocales.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kvOptions;
namespace fs = std::filesystem;

namespace {

using bytes_t = std::string;

// Low byte first whatever the host's byte order: 0x0201 becomes 01 02.
void le16(bytes_t& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
void le32(bytes_t& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The defaults give a valid header of three 32-bit fields, 12 bytes. A test overrides one field to
// damage just that one.
bytes_t header(uint32_t count, uint32_t headerLength = 12, uint32_t magic = optionsFileMagic) {
    bytes_t b;
    le32(b, magic);
    le32(b, headerLength);
    le32(b, count);
    return b;
}
// Lays out key length (16 bits), key, type (16 bits), data length (32 bits) and data. A negative
// declaredN means the true data size; any other value is written as it is, so a record can claim
// 0xFFFFFFF0 bytes and carry three. The parameter has 64 bits so that the whole unsigned 32-bit
// range fits beside the negative marker.
bytes_t record(const std::string& key, uint16_t type, const bytes_t& data, int64_t declaredN = -1) {
    bytes_t b;
    le16(b, static_cast<uint16_t>(key.size()));
    b += key;
    le16(b, type);
    le32(b, declaredN < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declaredN));
    b += data;
    return b;
}
// Takes ints so that bytes above 127, such as 0xFE, can be listed without a narrowing error.
bytes_t raw(std::initializer_list<int> v) {
    bytes_t b;
    for (int x : v)
        b.push_back(static_cast<char>(x));
    return b;
}

std::shared_ptr<kvOptionsHolder> makeAppHolder() {
    return std::make_shared<kvOptionsHolder>("app", nullptr);
}

// Besides returning the bytes, checks the two totals that writeToStream() reports, since
// readFromStream() callers pass them back as budget and count. Each key in the holder must be
// counted as a record, a binary one included.
bytes_t streamOf(kvOptionsHolder& h) {
    std::ostringstream out;
    uint64_t bytes = 0;
    uint32_t records = 0;
    EXPECT_TRUE(h.writeToStream(out, bytes, records));
    EXPECT_EQ(bytes, out.str().size());
    EXPECT_EQ(records, h.count());
    return out.str();
}

// Gives each test an empty directory. The process id keeps parallel test processes apart, the
// serial number the tests within one process.
struct OptionsFileOnDisk : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        static std::atomic<int> serial{0};
        dir = fs::temp_directory_path() /
              ("kvOptionsFileTest_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code, remove_all() reports a failed cleanup there instead of throwing out
        // of TearDown().
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const bytes_t& content) {
        const fs::path p = dir / name;
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return p.string();
    }
    bytes_t read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return bytes_t(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

// The expected bytes are spelled out by hand, so that a change made alike to writer and reader
// still shows up as a format change.
TEST(OptionsFile, GoldenRecords) {
    {
        auto h = makeAppHolder();
        h->setDouble("app.gui.scalef2", 1.25, false);
        // Key length 15 (0x0F), type 2, data length 8, then 1.25, which is 0x3FF4000000000000 with
        // its low byte first. In all 2 + 15 + 2 + 4 + 8 = 31 bytes.
        const bytes_t expected = raw({0x0F, 0x00}) + "app.gui.scalef2" +
                                 raw({0x02, 0x00, 0x08, 0x00, 0x00, 0x00}) +
                                 raw({0, 0, 0, 0, 0, 0, 0xF4, 0x3F});
        ASSERT_EQ(expected.size(), 31u);
        EXPECT_EQ(streamOf(*h), expected);
    }
    {
        auto h = makeAppHolder();
        h->setBool("uac.e", true, false);
        const bytes_t expected =
            raw({0x05, 0x00}) + "uac.e" + raw({0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01});
        ASSERT_EQ(expected.size(), 14u);
        EXPECT_EQ(streamOf(*h), expected);
    }
    {
        auto h = makeAppHolder();
        h->setLLong("n", -2);
        h->setString("t", "ab", false);
        EXPECT_EQ(streamOf(*makeAppHolder()), "");
        // Puts a single key into a fresh holder, so the expected bytes do not depend on the order
        // in which a holder writes several keys.
        auto only = [](const std::string& k, auto fill) {
            auto x = makeAppHolder();
            fill(*x, k);
            return streamOf(*x);
        };
        // -2 in two's complement is FE followed by seven FF bytes; setLLong() stores the full
        // eight-byte width.
        EXPECT_EQ(only("n", [](kvOptionsHolder& x, const std::string& k) { x.setLLong(k, -2); }),
                  raw({1, 0, 'n', 0, 0, 8, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(only("t", [](kvOptionsHolder& x, const std::string& k) { x.setString(k, "ab", false); }),
                  raw({1, 0, 't', 3, 0, 2, 0, 0, 0, 'a', 'b'}));
        EXPECT_EQ(only("t", [](kvOptionsHolder& x, const std::string& k) { x.setString(k, "", false); }),
                  raw({1, 0, 't', 3, 0, 0, 0, 0, 0}));
        const unsigned char blob[3] = {1, 2, 3};
        // A binary value still gets its record, but with data length 0: the three bytes are left
        // out.
        EXPECT_EQ(only("b",
                       [&](kvOptionsHolder& x, const std::string& k) {
                           x.putValue(k, std::make_shared<zmOptionValue>(ovtBinary, blob, 3));
                       }),
                  raw({1, 0, 'b', 4, 0, 0, 0, 0, 0}));
    }
}

TEST_F(OptionsFileOnDisk, EmptyHolderSavesTwelveBytes) {
    auto h = makeAppHolder();
    const std::string path = (dir / "options.cfg").string();
    ASSERT_TRUE(h->saveToFile(path));
    EXPECT_EQ(read(path), header(0));
    auto other = makeAppHolder();
    // Loading merges into the holder and does not clear it, so a key the file lacks survives.
    other->setBool("kept", true, false);
    EXPECT_TRUE(other->loadFromFile(path));
    EXPECT_EQ(other->count(), 1u);
}

TEST_F(OptionsFileOnDisk, RoundTripKeepsEveryTypeAndWidth) {
    auto h = makeAppHolder();
    // Each number needs the width it is stored with: -30000 does not fit one byte, -2000000000
    // does not fit two, and -9000000000 below needs eight. A width lost on the way would change
    // the text as well.
    const int8_t i1 = -100;
    const int16_t i2 = -30000;
    const int32_t i4 = -2000000000;
    const float f4 = 0.1f;
    h->putValue("i1", std::make_shared<zmOptionValue>(ovtInteger, &i1, 1));
    h->putValue("i2", std::make_shared<zmOptionValue>(ovtInteger, &i2, 2));
    h->putValue("i4", std::make_shared<zmOptionValue>(ovtInteger, &i4, 4));
    h->setLLong("i8", -9000000000LL);
    h->setBool("b0", false, false);
    h->setBool("b1", true, false);
    h->putValue("f4", std::make_shared<zmOptionValue>(ovtFloating, &f4, 4));
    h->setDouble("f8", -1.0 / 3.0, false);
    h->setString("txt", "UTF-8 \xC3\xA4 text", false);
    // The explicit length is needed, as the constructor without it would stop at the zero byte and
    // keep just "a".
    h->setString("nul", std::string("a\0b", 3), false);
    h->setString("empty", "", false);
    // 512 bytes is the longest key the loader accepts; one of 513 ends the read.
    h->setString(std::string(512, 'L'), "longest key", false);
    const unsigned char blob[2] = {7, 7};
    h->putValue("bin", std::make_shared<zmOptionValue>(ovtBinary, blob, 2));

    const std::string path = (dir / "rt.cfg").string();
    ASSERT_TRUE(h->saveToFile(path));
    auto back = makeAppHolder();
    ASSERT_TRUE(back->loadFromFile(path));
    EXPECT_EQ(back->count(), h->count() - 1); // the binary value is not persisted
    EXPECT_FALSE(back->getValue("bin"));
    for (const std::string& key : h->keys()) {
        if (key == "bin")
            continue;
        auto a = h->getValue(key);
        auto b = back->getValue(key);
        ASSERT_TRUE(b) << key;
        EXPECT_EQ(b->type(), a->type()) << key;
        EXPECT_EQ(b->width(), a->width()) << key;
        EXPECT_EQ(b->toString(), a->toString()) << key;
    }
    double d = 0;
    EXPECT_TRUE(back->getDouble("f8", d));
    EXPECT_EQ(d, -1.0 / 3.0);
    // False does not mean that nothing was read: d is still set, to the float widened to a double.
    // The result is true for the eight-byte value above.
    EXPECT_FALSE(back->getDouble("f4", d)); // still a 4-byte value
    EXPECT_EQ(d, static_cast<double>(0.1f));
    EXPECT_EQ(back->getString("nul", ""), std::string("a\0b", 3));
    EXPECT_EQ(back->changeCounter(), 0); // loading does not bump
}

TEST_F(OptionsFileOnDisk, HeaderVariants) {
    // A well-formed record of 2 + 1 + 2 + 4 + 1 = 10 bytes. Only the header in front of it varies,
    // apart from the rows that have no record at all.
    const bytes_t one = record("k", ovtBoolean, raw({1}));
    struct row {
        const char* what;
        bytes_t content;
        bool ok;
        bool keyLoaded;
    };
    // The result and the loaded key are checked apart, because they can differ. A count of 2 with
    // one record returns false yet keeps "k", and a count of 0 returns true without reading it. A
    // header length above 12 is accepted but does not move the start of the records.
    const row rows[] = {
        {"plain", header(1) + one, true, true},
        {"longer header, records still at 12", header(1, 16) + one, true, true},
        {"header length 11", header(1, 11) + one, false, false},
        {"foreign magic", header(1, 12, 0x33F3F434) + one, false, false},
        {"short header", header(1).substr(0, 11), false, false},
        {"empty file", "", false, false},
        {"count 0 ignores what follows", header(0) + one, true, false},
        {"count larger than records", header(2) + one, false, true},
    };
    for (const row& r : rows) {
        auto h = makeAppHolder();
        // Set beforehand to show that a refused file leaves the holder's earlier values alone.
        h->setString("existing", "stays", false);
        EXPECT_EQ(h->loadFromFile(write("h.cfg", r.content)), r.ok) << r.what;
        EXPECT_EQ(static_cast<bool>(h->getValue("k")), r.keyLoaded) << r.what;
        EXPECT_EQ(h->getString("existing", ""), "stays") << r.what;
    }
    EXPECT_FALSE(makeAppHolder()->loadFromFile((dir / "missing.cfg").string()));
}

TEST_F(OptionsFileOnDisk, RecordRulesOnLoad) {
    // The integer 5 in four bytes, low byte first. It comes before the odd record, so it must load
    // in every row.
    const bytes_t good1 = record("a", ovtInteger, raw({5, 0, 0, 0}));
    const bytes_t good2 = record("z", ovtText, "last");
    struct row {
        const char* what;
        bytes_t records; // between good1 and good2; count covers all three
        bool ok;
        bool secondRead;
    };
    // A record with an unusable type or width is stepped over by its declared length, so the next
    // one is still found and the load succeeds. A key length of 0 or above 512 ends the read
    // instead, and "z" is never reached.
    const row rows[] = {
        {"boolean with N 4 is skipped", record("s", ovtBoolean, raw({1, 1, 1, 1})), true, true},
        {"integer of width 3 is skipped", record("s", ovtInteger, raw({1, 2, 3})), true, true},
        {"floating of width 2 is skipped", record("s", ovtFloating, raw({1, 2})), true, true},
        {"binary is skipped", record("s", ovtBinary, raw({1, 2})), true, true},
        {"unknown type is skipped", record("s", 77, "xyz"), true, true},
        {"zero-length integer ignored", record("s", ovtInteger, ""), true, true},
        {"key length 0 ends the read", record("", ovtBoolean, raw({1})), false, false},
        {"key length 513 ends the read", record(std::string(513, 'q'), ovtBoolean, raw({1})), false, false},
        {"key length 512 is fine", record(std::string(512, 'q'), ovtBoolean, raw({1})), true, true},
    };
    for (const row& r : rows) {
        auto h = makeAppHolder();
        const bool ok = h->loadFromFile(write("r.cfg", header(3) + good1 + r.records + good2));
        EXPECT_EQ(ok, r.ok) << r.what;
        EXPECT_EQ(h->getLLong("a", int64_t{0}), 5) << r.what; // stored before the failure, kept
        EXPECT_FALSE(h->getValue("s")) << r.what;
        // Finding "z" shows that the reader landed exactly on the next record after the odd one.
        EXPECT_EQ(h->getString("z", "") == "last", r.secondRead) << r.what;
    }
}

// An empty text is a real value and must override the default, unlike a zero-length integer, which
// is ignored. Otherwise a setting the user cleared would come back after a restart.
TEST_F(OptionsFileOnDisk, ZeroLengthTextLoadsAsEmptyText) {
    auto h = makeAppHolder();
    h->setString("app.path", "default", false);
    h->setString("app.path", "", false);
    const std::string path = (dir / "cleared.cfg").string();
    ASSERT_TRUE(h->saveToFile(path));
    EXPECT_EQ(read(path), header(1) + record("app.path", ovtText, ""));

    auto restarted = makeAppHolder();
    restarted->setString("app.path", "default", false); // the declared default
    ASSERT_TRUE(restarted->loadFromFile(path));
    // Starts with other text so that an empty s afterwards proves the call wrote it.
    std::string s = "unset";
    EXPECT_TRUE(restarted->getString("app.path", s));
    EXPECT_EQ(s, "");
}

TEST_F(OptionsFileOnDisk, DamagedFilesNeverCrashAndKeepTheGoodPrefix) {
    auto h = makeAppHolder();
    h->setDouble("app.gui.scalef2", 1.25, false);
    h->setString("app.text", std::string(300, 'x'), false);
    h->setBool("app.flag", true, false);
    h->setLLong("app.n", 77);
    const std::string path = (dir / "full.cfg").string();
    ASSERT_TRUE(h->saveToFile(path));
    const bytes_t full = read(path);

    // Every cut: false, never more keys than before the cut.
    size_t lastCount = 0;
    // The header promises four records, so each shorter prefix must fail, even one that ends
    // exactly between two records. The number of loaded keys may only grow as the cut moves on.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        auto t = makeAppHolder();
        EXPECT_FALSE(t->loadFromFile(write("cut.cfg", full.substr(0, cut)))) << cut;
        EXPECT_GE(t->count(), lastCount) << cut;
        lastCount = t->count();
    }
    // The last cut lacks a single byte, which costs the fourth record but none of the three before
    // it.
    EXPECT_EQ(lastCount, 3u);

    // Garbage after a good prefix: the records before it load, the read fails.
    bytes_t garbled = header(6) + full.substr(12);
    // FF FF reads as key length 65535, far above 512, so the read stops there. The header claims
    // six records while four good ones come first.
    garbled += raw({0xFF, 0xFF}) + bytes_t(40, '\xAB');
    auto g = makeAppHolder();
    EXPECT_FALSE(g->loadFromFile(write("garbage.cfg", garbled)));
    EXPECT_EQ(g->count(), 4u);

    // A forged text length far beyond the file ends the read without a huge allocation.
    auto f = makeAppHolder();
    EXPECT_FALSE(f->loadFromFile(write("forged.cfg", header(1) + record("k", ovtText, "abc", 0xFFFFFFF0))));
    EXPECT_EQ(f->count(), 0u);
}

TEST_F(OptionsFileOnDisk, SaveReportsWriteFailures) {
    auto h = makeAppHolder();
    h->setString("app.text", std::string(100000, 'x'), false);
    EXPECT_FALSE(h->saveToFile((dir / "no-such-dir" / "options.cfg").string()));
    EXPECT_FALSE(h->saveToFile(dir.string())); // a directory
    // The device does not exist on every platform, so this part runs only where it does.
    if (fs::exists("/dev/full")) {
        struct stat before {};
        ASSERT_EQ(::stat("/dev/full", &before), 0);
        EXPECT_FALSE(h->saveToFile("/dev/full")); // every write fails with ENOSPC
        // Run as root, a save put through a fresh file and a rename would put
        // a regular file in the device's place, or take its mode.
        struct stat after {};
        ASSERT_EQ(::stat("/dev/full", &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    // Through a link the file behind it takes the text, and the link stays.
    const fs::path target = dir / "target.cfg";
    const fs::path link = dir / "link.cfg";
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    EXPECT_TRUE(h->saveToFile(link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    // The record is 2 + 8 + 2 + 4 + 100000 bytes and the header 12, together 100028. The three
    // bytes of the old content could not pass.
    EXPECT_GT(fs::file_size(target), 100000u);
}

TEST(OptionsFile, WriteToStreamReportsAFailedStream) {
    auto h = makeAppHolder();
    h->setBool("a", true, false);
    h->setBool("b", true, false);
    std::ostringstream out;
    // Every write on a stream with badbit set fails, so the very first record hits the error.
    out.setstate(std::ios::badbit);
    // The odd start values show that the function sets both totals itself and does not add to what
    // the caller passed.
    uint64_t bytes = 99;
    uint32_t records = 99;
    EXPECT_FALSE(h->writeToStream(out, bytes, records));
    EXPECT_EQ(records, 1u); // the record whose write failed is counted, then it stops
    // The full size of one boolean record, 10 bytes, although none of them reached the stream.
    EXPECT_EQ(bytes, 2u + 1 + 2 + 4 + 1);
}

TEST(OptionsFile, ReadFromStreamWithinBudget) {
    // The first record takes 2 + 1 + 2 + 4 + 4 = 13 bytes and the second 11, so the exact budget
    // is 24.
    const bytes_t recs = record("a", ovtInteger, raw({1, 0, 0, 0})) + record("b", ovtText, "xy");
    struct row {
        const char* what;
        bytes_t content;
        uint64_t budget;
        uint32_t count;
        bool ok;
        size_t keys;
        int32_t bumps;
    };
    // With a budget of 23 the second record no longer fits: the first stays loaded, the call fails
    // and the counter does not move. A stream that ends early also fails, yet the counter does
    // move. A key length of 0 ends the read with success here, whereas loadFromFile() returns
    // false for it.
    const row rows[] = {
        {"exact budget", recs, recs.size(), 2, true, 2, 1},
        {"budget one byte short", recs, recs.size() - 1, 2, false, 1, 0},
        {"fewer records asked", recs, recs.size(), 1, true, 1, 1},
        {"count 0", recs, recs.size(), 0, true, 0, 1},
        {"budget below a length", recs, 1, 1, false, 0, 0},
        {"key length 0 stops, not a failure", record("", ovtBoolean, raw({1})), 100, 1, true, 0, 1},
        {"truncated stream", recs.substr(0, recs.size() - 1), recs.size(), 2, false, 1, 1},
        {"zero-length text", record("e", ovtText, ""), 100, 1, true, 1, 1},
    };
    for (const row& r : rows) {
        auto h = makeAppHolder();
        std::istringstream in(r.content);
        EXPECT_EQ(h->readFromStream(in, r.budget, r.count), r.ok) << r.what;
        EXPECT_EQ(h->count(), r.keys) << r.what;
        // A read raises the counter at most once, not once per key: two loaded keys still give 1.
        EXPECT_EQ(h->changeCounter(), r.bumps) << r.what;
    }
}

TEST(OptionsFile, StreamRoundTrip) {
    auto h = makeAppHolder();
    h->setDouble("d", 2.5, false);
    h->setString("s", "text", false);
    h->setBool("b", true, false);
    std::stringstream io;
    uint64_t bytes = 0;
    uint32_t records = 0;
    ASSERT_TRUE(h->writeToStream(io, bytes, records));
    // Options may sit inside a larger stream, so the reader must stop exactly after its own bytes.
    io << "trailing container data";
    auto back = makeAppHolder();
    ASSERT_TRUE(back->readFromStream(io, bytes, records));
    EXPECT_EQ(back->count(), 3u);
    EXPECT_EQ(back->getString("s", ""), "text");
    std::string rest;
    std::getline(io, rest);
    EXPECT_EQ(rest, "trailing container data"); // nothing read past the budget
}

// The GUI toolkit switches the process to the user's locale: numbers that
// pass through option texts are still written and read with a point, and so
// survive a save and a load.
TEST_F(OptionsFileOnDisk, NumberTextsRoundTripUnderACommaLocale) {
    for (const char* name : kvTest::commaLocales) {
        SCOPED_TRACE(name);
        kvTest::scopedLocale locale(name);
        // Without a comma locale really in force the checks below would pass and prove nothing, so
        // a missing one fails the test.
        ASSERT_TRUE(locale.commaActive()) << name << " is missing; scripts/setup.sh generates it";
        auto h = makeAppHolder();
        ASSERT_TRUE(h->setString("t.text", "a", false));
        // The existing value keeps its type: the number is turned into text here, and below the
        // text "2.25" is parsed into a double. Both conversions could pick up the locale's comma.
        ASSERT_TRUE(h->setDouble("t.text", 0.1, false)); // into the text value
        ASSERT_TRUE(h->setDouble("t.number", 1.0, false));
        ASSERT_TRUE(h->setString("t.number", "2.25", false)); // into the double value
        ASSERT_TRUE(h->insertValueAuto("t.auto", "3.75"));
        const std::string path = (dir / (std::string(name) + ".cfg")).string();
        ASSERT_TRUE(h->saveToFile(path));

        auto back = makeAppHolder();
        ASSERT_TRUE(back->loadFromFile(path));
        EXPECT_EQ(back->getString("t.text", std::string()), "0.1");
        // 2.25 and 3.75 are exact in binary, so comparing for equality is sound.
        EXPECT_EQ(back->getDouble("t.number", 0.0), 2.25);
        EXPECT_EQ(back->getDouble("t.auto", 0.0), 3.75);
    }
}
