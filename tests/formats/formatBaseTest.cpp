// The common save and load paths of every format and the context of one
// operation: a failed save keeps what was there, text recoding, the
// configured check, template expansion and the exclusions of a save preparation.
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsTestSupport.h"
#include "utilities/textEncodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace fs = std::filesystem;
using formats::fmtBasicInfo_t;
using formats::fmtIOContext_t;
using formats::formatBase;

namespace {

const std::string cyrillicText = "Зонд 27612\r\nТемпература -5.5\r\n";

// A writer that writes what it is told and then reports the outcome it is told.
class scriptedFormat : public formatBase {
public:
    // A textFormat of 1 marks the output as text, which the save paths recode when given a coder;
    // 0 marks it as binary.
    scriptedFormat(int32_t textFormat, std::string bytes, bool succeed)
        : bytes_(std::move(bytes)), succeed_(succeed) {
        info_.id = "scripted";
        info_.textFormat = textFormat;
        info_.canSave = true;
    }
    // The bytes go out before the outcome is reported, so a caller that passed its real target
    // would have spoilt it by the time it sees false.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t&) override {
        out << bytes_;
        return succeed_;
    }
    bool loadFromStream(std::iostream& in, fmtIOContext_t&) override {
        // Noted before anything is read, so it shows the state in which the caller handed over the
        // stream.
        streamFailed = in.fail();
        ++loads;
        return true;
    }
    const fmtBasicInfo_t& getBasicInfo() const override { return info_; }

    bool streamFailed = false;
    int loads = 0;

private:
    fmtBasicInfo_t info_;
    std::string bytes_;
    bool succeed_;
};

class formatFrame : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
    }
    // The table is null, since the scripted formats do not touch it. The format is passed as a raw
    // pointer and stays the caller's, so it has to outlive the context. It may be null too.
    fmtIOContext_t context(formatBase* format, const std::string& configId = "default") {
        return fmtIOContext_t(nullptr, nullptr, 1, format, app_->formatIO(), configId);
    }
    // Only the file itself, no left-overs beside it.
    std::vector<std::string> folderListing() {
        std::vector<std::string> names;
        // directory_iterator throws when the folder is missing, so a test creates "out" first. Its
        // order is unspecified, which does not matter while a single name is expected.
        for (const auto& e : fs::directory_iterator(dir_ / "out"))
            names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(formatFrame, FailedSaveLeavesTheOldFileAndNoNewOne) {
    fs::create_directories(dir_ / "out");
    const fs::path existing = dir_ / "out" / "flight.txt";
    formatsTest::writeFile(existing, "archived before");
    // Binary and text output, each with and without a coder, can take different ways to the file;
    // the old content must survive a failing writer on all of them.
    for (int32_t textFormat : {0, 1}) {
        SCOPED_TRACE(textFormat);
        scriptedFormat failing(textFormat, "half written", false);
        auto ctx = context(&failing);
        EXPECT_FALSE(failing.saveToFile(existing.string(), ctx, enc::encoding_t::getCoder("koi8r")));
        EXPECT_FALSE(failing.saveToFile(existing.string(), ctx, nullptr));
        EXPECT_EQ(formatsTest::readFile(existing), "archived before");

        const fs::path fresh = dir_ / "out" / "new.txt";
        EXPECT_FALSE(failing.saveToFile(fresh.string(), ctx, nullptr));
        EXPECT_FALSE(fs::exists(fresh));
        // A temporary file left behind by one of the three failed saves would show up here as a
        // second name.
        EXPECT_EQ(folderListing(), std::vector<std::string>{"flight.txt"});
    }

    // A successful save replaces the file as a whole.
    scriptedFormat writing(0, "new content", true);
    auto ctx = context(&writing);
    EXPECT_TRUE(writing.saveToFile(existing.string(), ctx, nullptr));
    EXPECT_EQ(formatsTest::readFile(existing), "new content");
    EXPECT_EQ(folderListing(), std::vector<std::string>{"flight.txt"});

    // A folder that does not exist: no file, no error text.
    EXPECT_FALSE(writing.saveToFile((dir_ / "missing" / "x.txt").string(), ctx, nullptr));
    EXPECT_TRUE(ctx.getError().text.empty());
}

TEST_F(formatFrame, FailingTextWriterLeavesTheStreamUntouched) {
    scriptedFormat failing(1, cyrillicText, false);
    auto ctx = context(&failing);
    std::stringstream out;
    // The earlier text stands in the stream when the save begins. The writer has put out all its
    // bytes by the time it fails, so they must have been held back from this stream.
    out << "kept";
    EXPECT_FALSE(failing.saveToStream(out, ctx, enc::encoding_t::getCoder("koi8r")));
    EXPECT_EQ(out.str(), "kept");
}

TEST_F(formatFrame, TextIsRecodedAsIconvDoesAndBinaryIsNot) {
    fs::create_directories(dir_ / "out");
    const fs::path utf8 = dir_ / "out" / "utf8.txt";
    const fs::path koi8 = dir_ / "out" / "koi8.txt";
    const fs::path viaIconv = dir_ / "out" / "iconv.txt";

    scriptedFormat text(1, cyrillicText, true);
    auto ctx = context(&text);
    // "utf8" gives no coder: written as the writer made it.
    EXPECT_EQ(enc::encoding_t::getCoder("utf8"), nullptr);
    ASSERT_TRUE(text.saveToFile(utf8.string(), ctx, enc::encoding_t::getCoder("utf8")));
    EXPECT_EQ(formatsTest::readFile(utf8), cyrillicText);
    ASSERT_TRUE(text.saveToFile(koi8.string(), ctx, enc::encoding_t::getCoder("koi8r")));
    // The expected bytes come from the iconv program, which must be on the path. The ASSERT ends
    // the test when it cannot run, since there is then nothing to compare with.
    const std::string command =
        "iconv -f UTF-8 -t KOI8-R '" + utf8.string() + "' > '" + viaIconv.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(formatsTest::readFile(koi8), formatsTest::readFile(viaIconv));
    // Equal files could also mean that neither was recoded; this rules it out.
    EXPECT_NE(formatsTest::readFile(koi8), cyrillicText);

    // The length 2 keeps the zero byte, at which a plain literal would end. 0xFF does not occur in
    // UTF-8, so a recoding by mistake could not pass these bytes through as they are.
    const std::string binaryBytes = cyrillicText + std::string("\0\xff", 2);
    scriptedFormat binary(0, binaryBytes, true);
    auto binaryCtx = context(&binary);
    std::stringstream out;
    EXPECT_TRUE(binary.saveToStream(out, binaryCtx, enc::encoding_t::getCoder("koi8r")));
    EXPECT_EQ(out.str(), binaryBytes);
}

TEST_F(formatFrame, LoadFromFile) {
    scriptedFormat reader(0, std::string(), true);
    auto ctx = context(&reader);
    EXPECT_FALSE(reader.loadFromFile((dir_ / "absent.zoro").string(), ctx));
    EXPECT_EQ(reader.loads, 0);
    ctx.setLoadWithoutFile(true);
    // With this flag a missing file is no longer refused: the reader is called once, with a stream
    // already in a failed state, and its result is returned. A reader used this way has to cope
    // with that.
    EXPECT_TRUE(reader.loadFromFile((dir_ / "absent.zoro").string(), ctx));
    EXPECT_EQ(reader.loads, 1);
    EXPECT_TRUE(reader.streamFailed);

    // The base has neither reader nor writer.
    formatBase none;
    auto noneCtx = context(&none);
    std::stringstream stream;
    EXPECT_FALSE(none.saveToStream(stream, noneCtx, nullptr));
    EXPECT_FALSE(none.loadFromStream(stream, noneCtx));
    EXPECT_TRUE(none.getBasicInfo().id.empty());
    EXPECT_FALSE(none.getBasicInfo().factory());
}

TEST_F(formatFrame, ConfiguredCheck) {
    auto options = app_->getOptions();
    auto native = registry().makeFormat("zoro");
    ASSERT_TRUE(native);

    // Never accepted: not configured, whatever else the configuration holds.
    options->setBool("fmtc.zoro.default.shrinkDataFile", true, false);
    auto ctx = context(native.get());
    EXPECT_FALSE(ctx.isConfigured());
    EXPECT_FALSE(ctx.requireConfigured());
    EXPECT_EQ(ctx.getError().text, "Configuration not set properly");
    EXPECT_EQ(ctx.getError().context, "formats::fmtIOContext_t");
    // The check declared the format's options, which stored their defaults;
    // the default configuration keeps no name, its rows show "default".
    EXPECT_EQ(options->getValue("fmtc.zoro.default.name"), nullptr);
    EXPECT_EQ(formats_->host()->configurations()->getName("zoro", 0), "default");
    EXPECT_EQ(context(native.get(), "other").getConfigOptions()->getString("name", std::string()),
              "Empty name");
    // Storing the defaults did not overwrite the value set before the check.
    EXPECT_EQ(ctx.getConfigOptions()->getBool("shrinkDataFile", false), true);

    ctx.setConfigured(true);
    EXPECT_TRUE(options->getBool("fmtc.zoro.default.configured", false));
    EXPECT_TRUE(ctx.checkConfigured(native.get()));
    EXPECT_TRUE(context(native.get()).isConfigured());
    // The flag belongs to one configuration id, so "other" stays unconfigured.
    EXPECT_FALSE(context(native.get(), "other").isConfigured());

    // Without a format the prefix is "fmtc." + configuration and the flag alone counts.
    options->setBool("fmtc.plain.configured", true, false);
    EXPECT_TRUE(context(nullptr, "plain").isConfigured());
    EXPECT_FALSE(context(nullptr, "default").isConfigured());

    // A format whose configuration never passes.
    class refusing : public scriptedFormat {
    public:
        refusing() : scriptedFormat(1, "", true) {}
        bool checkConfiguration(const std::shared_ptr<kvOptions::optionsInterface>&) override { return false; }
    } legacy;
    // The format's own check has a veto: the stored flag is true here, and the answer still is
    // false.
    options->setBool("fmtc.scripted.default.configured", true, false);
    EXPECT_FALSE(context(&legacy).isConfigured());

    // Without an application there are no options to read.
    fmtIOContext_t detached(nullptr, nullptr, 0, native.get(), {}, "default");
    EXPECT_FALSE(detached.getConfigOptions());
    EXPECT_FALSE(detached.isConfigured());
}

TEST_F(formatFrame, ExpandTemplateNamesTheFormatsExtension) {
    // The date and time expected in the last case, 2024-05-10 and 06:30, come from this table.
    const auto table = formatsTest::makeTable(3);
    struct expansion {
        const char* formatId;
        const char* text;
        const char* expected;
    } cases[] = {
        {"zoro", "%fmt.ext%", "zoro"},
        {"raw.txt", "%fmt.ext%", "txt"},
        {"", "%fmt.ext%", "zoro"},
        {"raw.txt", "%ftime.yyyy%-%ftime.mm%-%ftime.dd%_%ftime.hr%%ftime.min%.%fmt.ext%", "2024-05-10_0630.txt"},
    };
    for (const auto& c : cases) {
        auto format = registry().makeFormat(c.formatId);
        fmtIOContext_t ctx(nullptr, table, 1, format.get(), app_->formatIO(), "default");
        EXPECT_EQ(ctx.expandTemplate(c.text), c.expected) << c.formatId << " " << c.text;
    }
}

TEST_F(formatFrame, ExclusionsOfASavePreparation) {
    auto options = app_->getOptions();
    formats::fmtPrepareSaveContext prepare;
    prepare.items = {{true, "a.zoro"}, {true, "b.zoro"}};
    // The key is "exclude_from_prep" with the item's name directly after it, no separator between.
    options->setBool("exclude_from_prepb.zoro", true, false);
    options->setBool("exclude_from_prepb.zoro.more", true, false);
    prepare.loadExclusions(*app_);
    EXPECT_TRUE(prepare.items[0].include);
    EXPECT_FALSE(prepare.items[1].include);

    // The two states are swapped, so one save has to write a key for a.zoro and clear those of
    // b.zoro.
    prepare.items[0].include = false;
    prepare.items[1].include = true;
    prepare.saveExclusions(*app_);
    EXPECT_TRUE(options->getBool("exclude_from_prepa.zoro", false));
    // Included again: every key that begins with the item's key goes.
    bool present = false;
    EXPECT_FALSE(options->getBool("exclude_from_prepb.zoro", present));
    EXPECT_FALSE(options->getBool("exclude_from_prepb.zoro.more", present));
}
