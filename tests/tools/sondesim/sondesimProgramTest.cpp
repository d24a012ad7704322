// The sondesim program: repeatable files, standard output, exit codes.
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

// KV_TEST_BIN_DIR comes from the build and names the directory that holds the tool.
const std::string kTool = std::string(KV_TEST_BIN_DIR) + "/sondesim";

// Reads in binary, so sample bytes come through unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string outputText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SondesimProgram : public ::testing::Test {
protected:
    // Exit code of the tool with args, its standard output into out.
    int run(const std::string& args, const std::string& out) {
        // The command goes through the shell, so the output path is quoted here and callers quote
        // the paths inside args. A tool ended by a signal has no exit code and gives -1, which
        // matches none of the expected codes.
        const int rc = std::system((kTool + " " + args + " >'" + file(out) + "' 2>/dev/null").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string file(const std::string& name) const { return dir_.string() + "/" + name; }

    kvTest::tempDir dir_{"kvSondesimProgram"};
};

TEST_F(SondesimProgram, OneSeedSameBytesOtherSeedOtherNoise) {
    const std::string flight = "--compact --duration 6 --noise 15 --ber 0.002 --sonde s8 ";
    ASSERT_EQ(run(flight + "--seed 9 --raw '" + file("a.raw") + "' --truth '" + file("a.csv") + "'", "a.out"),
              0);
    ASSERT_EQ(run(flight + "--seed 9 --raw '" + file("b.raw") + "' --truth '" + file("b.csv") + "'", "b.out"),
              0);
    ASSERT_EQ(run(flight + "--seed 10 --noise 15 --ber 0 --raw '" + file("c.raw") + "'", "c.out"), 0);

    const std::string a = outputText(file("a.raw"));
    // One byte a sample: 6 s at 48000 Hz are 288000 bytes. This also rules out that the comparison
    // below passes on two empty reads.
    EXPECT_EQ(a.size(), 6u * 48000u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both sample streams on a failure.
    EXPECT_TRUE(a == outputText(file("b.raw")));
    EXPECT_EQ(outputText(file("a.csv")), outputText(file("b.csv")));
    EXPECT_FALSE(a == outputText(file("c.raw")));
    EXPECT_NE(outputText(file("a.out")).find("sondesim: s8, 6 packets, 288000 samples at 48000 Hz"),
              std::string::npos);
}

TEST_F(SondesimProgram, SamplesOnStandardOutput) {
    ASSERT_EQ(run("--duration 3 --rate 24000 --raw '" + file("f.raw") + "'", "f.out"), 0);
    ASSERT_EQ(run("--duration 3 --rate 24000 --raw -", "stdout.raw"), 0);
    // The exact size shows that no report text is mixed into the samples: 3 s at 24000 Hz must be
    // 72000 bytes and nothing more.
    EXPECT_EQ(outputText(file("stdout.raw")).size(), 3u * 24000u);
    EXPECT_TRUE(outputText(file("stdout.raw")) == outputText(file("f.raw")));
}

TEST_F(SondesimProgram, ExitCodes) {
    EXPECT_EQ(run("--help", "help.out"), 0);
    EXPECT_NE(outputText(file("help.out")).find("Usage: sondesim"), std::string::npos);
    // A wrong command line gives 2, while a valid one that names a file which cannot be opened
    // gives 1.
    EXPECT_EQ(run("--bogus", "bogus.out"), 2);
    EXPECT_EQ(run("--duration 2 --raw '" + file("missing/x.raw") + "'", "missing.out"), 1);
    EXPECT_EQ(run("--duration 2 --geoid '" + file("none.dat") + "'", "geoid.out"), 1);
}

} // namespace
