// The station's own output playing into ALSA's file device: HOME (set by the
// test's environment) holds an .asoundrc whose default device writes what it
// is given to "<HOME>/out-<rate>-<channels>.raw" and plays nothing.
#include "audio/code/portAudioOutput.h"
#include "logControl/logGroup.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace audio;
namespace fs = std::filesystem;

namespace {

logGroup_t hostMessages("tstPaDev", "PortAudio device test", 5);

// Sample k of the ramp (interleaved); never 0, so silence cannot pass for it.
int16_t rampSample(size_t k) {
    return static_cast<int16_t>(1 + (k * 37) % 32000);
}

std::vector<int16_t> readSamples(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

} // namespace

TEST(portAudioOutputDevice, playsARampWholeIntoTheFileDevice) {
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && fs::exists(fs::path(home) / ".asoundrc")) << "the test's environment sets HOME";

    portAudioOutput output(hostMessages);
    ASSERT_EQ(output.initialize(), 0);
    const int32_t device = output.defaultOutputDevice();
    ASSERT_GE(device, 0);
    const auto info = output.deviceInfo(device);
    ASSERT_TRUE(info);
    EXPECT_GE(info->maxOutputChannels, 2);

    struct formatCase_t {
        uint32_t rate;
        uint8_t channels;
    };
    constexpr size_t rampFrames = 10000;
    for (const formatCase_t c : {formatCase_t{48000, 1}, formatCase_t{44100, 2}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const fs::path file = fs::path(home) / ("out-" + std::to_string(c.rate) + "-" +
                                                 std::to_string(c.channels) + ".raw");
        fs::remove(file);

        outputStreamParams_t params;
        params.device = device;
        params.channels = c.channels;
        params.sampleRate = c.rate;
        params.framesPerBuffer = 1024;
        params.suggestedLatency = info->defaultHighOutputLatency;
        const size_t total = rampFrames * c.channels;
        size_t next = 0;
        int calls = 0;
        auto fill = [&](int16_t* out, uint32_t frames) {
            ++calls;
            const size_t wanted = size_t(frames) * c.channels;
            const size_t n = std::min(wanted, total - next);
            for (size_t i = 0; i < n; ++i)
                out[i] = rampSample(next + i);
            std::fill(out + n, out + wanted, int16_t(0));
            next += n;
            return n == 0 ? outputCodes::fillComplete : outputCodes::fillContinue;
        };
        std::unique_ptr<outputStream> stream;
        ASSERT_EQ(output.openStream(params, fill, &stream), 0);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->start(), 0);
        // The file device does not pace: the content is judged, not the time.
        EXPECT_TRUE(kvTest::waitUntil([&] { return stream->isActive() == 0; }, 30));
        EXPECT_EQ(stream->close(), 0);
        EXPECT_EQ(next, total);
        EXPECT_GE(calls, 2);

        const auto samples = readSamples(file);
        const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
        ASSERT_NE(first, samples.end()) << file << " holds only silence";
        const size_t lead = static_cast<size_t>(first - samples.begin());
        EXPECT_EQ(lead % c.channels, 0u) << "the ramp starts on a frame";
        ASSERT_GE(samples.size() - lead, total) << "the ramp is cut";
        size_t wrong = 0;
        for (size_t k = 0; k < total; ++k)
            wrong += samples[lead + k] != rampSample(k);
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(std::all_of(samples.begin() + static_cast<ptrdiff_t>(lead + total), samples.end(),
                                [](int16_t v) { return v == 0; }))
            << "only silence follows the ramp";
    }
    EXPECT_EQ(output.terminate(), 0);
}
