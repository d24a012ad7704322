#pragma once
// An event sound (MP3 or WAVE) decoded whole into memory when the source is
// built. Copies share the decoded samples and play from the start, so a sound
// is decoded once and played many times.
#include "audio/code/playSource.h"

#include <memory>
#include <string>
#include <vector>

namespace audio {

enum audioSrcFmt_t : int32_t { asfAuto = 0, asfWAVE = 1, asfMP3 = 2 };

class playSourceFile : public playSource {
public:
    // The format comes from the name's extension with asfAuto; a file that
    // cannot be read leaves the source not ready.
    playSourceFile(const std::string& fileName, audioSrcFmt_t srcFormat);
    // From memory: with asfAuto the content decides.
    playSourceFile(const uint8_t* data, size_t size, audioSrcFmt_t srcFormat);
    playSourceFile(std::vector<uint8_t>&& data, audioSrcFmt_t srcFormat);
    // Shares the samples and starts at the beginning, without encoded bytes or name.
    playSourceFile(const playSourceFile& other);
    playSourceFile(playSourceFile&& other) noexcept;
    playSourceFile& operator=(const playSourceFile&) = delete;
    // Takes over the samples and the format; the position stays.
    playSourceFile& operator=(playSourceFile&& other) noexcept;

    bool isReady() const { return ready_; }
    audioSrcFmt_t sourceFormat() const { return srcFormat_; }
    // The decoded samples, shared by every copy.
    std::shared_ptr<const std::vector<int16_t>> decodedSamples() const { return samples_; }

    sourceResult_t readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot, uint32_t* sampleRate,
                               uint8_t* channels) override;
    sourceResult_t getFormat(uint32_t* sampleRate, uint8_t* channels) override;

    void tryDecodeSource();

private:
    std::vector<uint8_t> encodedData_;
    std::string fileName_;
    uint32_t readPos_ = 0; // in samples, not frames
    std::shared_ptr<std::vector<int16_t>> samples_;
    audioSrcFmt_t srcFormat_ = asfAuto;
    uint32_t sampleRate_ = 0;
    uint8_t channels_ = 0;
    bool ready_ = false;
};

} // namespace audio
