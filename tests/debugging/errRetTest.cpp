/*
 * Checks how an error result turns its code and its list of records into text. The code supplies
 * the text while there are no records; once there are some, the description comes from the first
 * and the full text joins them all. The tests also fix when adding a record changes the code, and
 * that the joined text keeps up with later additions and copies.
 */
#include "debugging/errRet.h"

#include <gtest/gtest.h>

TEST(ErrRet, CodeTextsAndOutOfRangeCodes) {
    struct codeCase {
        int32_t code;
        const char* text;
    };
    // Codes 0 to 8 have their own text. From 9 upwards, and for negative values down to the
    // smallest, the answer is the same script error text.
    const codeCase cases[] = {
        {0, "Success"},
        {1, "Unsuccess"},
        {2, "Unimplemented"},
        {3, "Initialize error"},
        {4, "Config error"},
        {5, "Failed to create data format"},
        {6, "Data sending error"},
        {7, "Data write error"},
        {8, "Script run error"},
        {9, "Script error"},
        {10, "Script error"},
        {100, "Script error"},
        {-1, "Script error"},
        {INT32_MIN, "Script error"},
    };
    for (const auto& c : cases) {
        errRet r(c.code);
        EXPECT_EQ(r.codeText(), dt::trString(c.text, "errRet")) << "code " << c.code;
        // Without records the description and the full text are the code text.
        EXPECT_EQ(r.description().text, c.text);
        EXPECT_EQ(r.fullText(), c.text);
        EXPECT_TRUE(r.records.empty());
    }
}

// Adding a whole record moves the code from 0 to 7, and the later 4 no longer replaces it. Adding
// by separate fields leaves the code at 0.
TEST(ErrRet, RecordFormTakesTheFirstFailingCode) {
    errRet r(0);
    r.addRecord(errRet::record_t{dt::trString("write failed", "fmt"), 7, 0, "", ""});
    EXPECT_EQ(r.code, 7);
    r.addRecord(errRet::record_t{"bad config", 4});
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.description(), dt::trString("write failed", "fmt"));

    errRet fieldWise(0);
    fieldWise.addRecord(5, "no format");
    EXPECT_EQ(fieldWise.code, 0);
    ASSERT_EQ(fieldWise.records.size(), 1u);
    EXPECT_EQ(fieldWise.records[0].code, 5);
    // The returned reference is the stored record itself, so a caller can go on filling it in.
    errRet::record_t& added = fieldWise.addRecord(6, "send", 3, "o", "f");
    EXPECT_EQ(&added, &fieldWise.records.back());
    EXPECT_EQ(added.line, 3u);
}

TEST(ErrRet, FullTextJoinsRecordsWithTheirPlaces) {
    struct joinCase {
        const char* name;
        std::vector<errRet::record_t> records;
        std::string full;
    };
    const joinCase cases[] = {
        {"two records", {{"A", 1, 12, "B", ""}, {"C", 1, 0, "", "D"}}, "A line:12 obj:B \r\nC fun:D"},
        {"text only", {{"just text", 1}}, "just text"},
        {"every place", {{"t", 1, 7, "obj", "fun"}}, "t line:7 obj:obj fun:fun"},
        {"empty first record", {{"", 1}, {"second", 1}}, "second"},
        {"empty first record with a line", {{"", 1, 5}, {"second", 1}}, " line:5 \r\nsecond"},
        {"translated text stays English",
         {{dt::trString("Wrong parameter", "kvApp::formatStrings"), 1}},
         "Wrong parameter"},
    };
    for (const auto& c : cases) {
        errRet r(1);
        for (const auto& rec : c.records)
            r.addRecord(rec);
        EXPECT_EQ(r.fullText(), c.full) << c.name;
    }

    errRet withLine(8, "script failed", 42, "script1", "run");
    ASSERT_EQ(withLine.records.size(), 1u);
    EXPECT_EQ(withLine.records[0].code, 8);
    EXPECT_EQ(withLine.fullText(), "script failed line:42 obj:script1 fun:run");
}

// A record added after the joined text was built must still reach the logs.
TEST(ErrRet, FullTextFollowsLaterRecords) {
    // The text is read between the additions on purpose: a joined text kept from the first call
    // would show up as a missing record.
    errRet r(1, "first");
    EXPECT_EQ(r.fullText(), "first");
    r.addRecord(errRet::record_t{"second", 1});
    EXPECT_EQ(r.fullText(), "first \r\nsecond");
    r.addRecord(2, "third", 9);
    EXPECT_EQ(r.fullText(), "first \r\nsecond \r\nthird line:9");
}

TEST(ErrRet, CopiesAreIndependent) {
    errRet a(1, "a");
    // Builds the joined text before copying, so the copy starts from an object that has already
    // produced it.
    a.fullText();
    errRet b = a;
    b.addRecord(errRet::record_t{"b", 2});
    EXPECT_EQ(a.records.size(), 1u);
    EXPECT_EQ(a.fullText(), "a");
    EXPECT_EQ(b.fullText(), "a \r\nb");
    // The move carries records and code along. The code is still 1, since the record with code 2
    // came after a failure was set.
    errRet c = std::move(b);
    EXPECT_EQ(c.fullText(), "a \r\nb");
    EXPECT_EQ(c.code, 1);
}
