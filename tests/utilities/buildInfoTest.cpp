/*
 * Checks the program's version and build texts and the packed version number used for comparisons,
 * taking the expected values from the version functions so that a new release does not break the
 * tests.
 */
#include "utilities/buildInfo.h"
#include "utilities/numericUtils.h"

#include <gtest/gtest.h>

#include <regex>

using namespace kvUtils;

TEST(BuildInfo, Texts) {
    EXPECT_EQ(platformText(), "linux x64");
    const std::string shortText =
        std::to_string(softwareVersionMajor()) + "." + std::to_string(softwareVersionMinor());
    EXPECT_EQ(versionShortText(), shortText);

    const std::string full = fullVersionText();
    // Finding the prefix at position 0 means the text starts with it.
    EXPECT_EQ(full.rfind(shortText + "." + std::to_string(softwareVersionBuild()) + " [linux x64] (", 0), 0u)
        << full;
    // The day is two characters wide, padded with a space below 10.
    EXPECT_TRUE(
        std::regex_match(full, std::regex(R"(\d+\.\d+\.\d+ \[linux x64\] \([A-Z][a-z]{2} [ 1-3]\d \d{4}\))")))
        << full;
    EXPECT_TRUE(std::regex_match(buildCompilerText(), std::regex(R"((GCC|Clang) v\d+\.\d+\.\d+ / C\+\+2\d)")))
        << buildCompilerText();
}

TEST(BuildInfo, PackedVersionAddsMajorAndMinor) {
    const uint64_t v0166037 = 16ull * 1000000000ull + 6037;
    EXPECT_TRUE(versionAtLeast(v0166037, 0, 16, 6037));
    EXPECT_FALSE(versionAtLeast(v0166037, 0, 16, 6038));
    // A lower minor loses even with the largest build: 15999999999 is below 16000006037.
    EXPECT_TRUE(versionAtLeast(v0166037, 0, 15, 999999999));
    // Major and minor are added before scaling, so 1.15 packs like 0.16.
    EXPECT_TRUE(versionAtLeast(v0166037, 1, 15, 6037));

    const uint64_t own = versionNumber();
    EXPECT_EQ(own, uint64_t(softwareVersionMajor() + softwareVersionMinor()) * 1000000000ull +
                       uint64_t(softwareVersionBuild()));
    EXPECT_EQ(softwareVersionStamp(), own);
    EXPECT_TRUE(isVersionAtLeast(softwareVersionMajor(), softwareVersionMinor(), softwareVersionBuild()));
    // One build above the program's own must fail, which pins the comparison at exact equality.
    EXPECT_FALSE(
        isVersionAtLeast(softwareVersionMajor(), softwareVersionMinor(), softwareVersionBuild() + 1));
}
