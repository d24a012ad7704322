#include "audio/code/playSourceFile.h"

#include "audio/code/decoderMP3.h"
#include "audio/code/decoderWAVE.h"
#include "logControl/processLogger.h"
#include "utilities/pathUtils.h"
#include "utilities/stringUtils.h"

#include <algorithm>
#include <cstring>
#include <fstream>

KV_LOG_GROUP("plsrcf", "Audio source: file", 5);

namespace audio {

playSourceFile::playSourceFile(const std::string& fileName, audioSrcFmt_t srcFormat)
    : fileName_(fileName), srcFormat_(srcFormat) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        KVLOGO_E << "Filed to open file stream for playing: " << fileName;
        tryDecodeSource();
        return;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) {
        KVLOGO_E << "File stream read error: " << fileName;
        return;
    }
    encodedData_.resize(static_cast<size_t>(size));
    KVLOGO_D << "File stream for play source opened: " << fileName << " size = " << size;
    if (!in.read(reinterpret_cast<char*>(encodedData_.data()), size)) {
        encodedData_.clear();
        KVLOGO_E << "File stream read error: " << fileName;
        return;
    }
    tryDecodeSource();
}

playSourceFile::playSourceFile(const uint8_t* data, size_t size, audioSrcFmt_t srcFormat)
    : encodedData_(data, data + (data ? size : 0)), srcFormat_(srcFormat) {
    tryDecodeSource();
}

playSourceFile::playSourceFile(std::vector<uint8_t>&& data, audioSrcFmt_t srcFormat)
    : encodedData_(std::move(data)), srcFormat_(srcFormat) {
    tryDecodeSource();
}

playSourceFile::playSourceFile(const playSourceFile& other)
    : playSource(), samples_(other.samples_), srcFormat_(other.srcFormat_), sampleRate_(other.sampleRate_),
      channels_(other.channels_), ready_(other.ready_) {}

playSourceFile::playSourceFile(playSourceFile&& other) noexcept
    : playSource(), samples_(std::move(other.samples_)), srcFormat_(other.srcFormat_),
      sampleRate_(other.sampleRate_), channels_(other.channels_), ready_(other.ready_) {}

playSourceFile& playSourceFile::operator=(playSourceFile&& other) noexcept {
    samples_ = std::move(other.samples_);
    srcFormat_ = other.srcFormat_;
    ready_ = other.ready_;
    sampleRate_ = other.sampleRate_;
    channels_ = other.channels_;
    return *this;
}

void playSourceFile::tryDecodeSource() {
    if (!samples_)
        samples_ = std::make_shared<std::vector<int16_t>>();
    ready_ = false;
    if (srcFormat_ == asfAuto) {
        KVLOGO_D << "File format: auto, try detect type...";
        if (!fileName_.empty()) {
            // The name decides alone; the content is not looked at.
            const std::string extension = kvUtils::toUpperCopy(kvUtils::fileExtension(fileName_));
            if (extension == ".MP3")
                srcFormat_ = asfMP3;
            else if (extension == ".WAV")
                srcFormat_ = asfWAVE;
            KVLOGO_D << "File format by extension " << extension << " = " << static_cast<int>(srcFormat_);
        } else if (decoderMP3().detectFormat(encodedData_.data(), encodedData_.size(), nullptr) == drDecoded) {
            srcFormat_ = asfMP3;
        } else if (decoderWAVE().detectFormat(encodedData_.data(), encodedData_.size(), nullptr) == drDecoded) {
            srcFormat_ = asfWAVE;
        }
        if (srcFormat_ == asfAuto) {
            KVLOGO_E << "File format not detected!";
            return;
        }
    }
    std::shared_ptr<decoderInterface> decoder;
    if (srcFormat_ == asfWAVE)
        decoder = std::make_shared<decoderWAVE>();
    else if (srcFormat_ == asfMP3)
        decoder = std::make_shared<decoderMP3>();
    else
        return;
    fmtDescription_t format;
    if (decoder->detectFormat(encodedData_.data(), encodedData_.size(), &format) != drDecoded)
        return;
    channels_ = format.channels;
    sampleRate_ = format.sampleRate;
    std::vector<int16_t>& out = *samples_;
    out.resize(size_t(channels_) * format.expectedFrames);
    if (sampleRate_ == 0 || channels_ == 0)
        return;
    size_t position = 0;
    size_t written = 0;
    for (;;) {
        const size_t needed = channels_ * (written + format.framesPerPart);
        if (out.size() < needed)
            out.resize(needed + needed / 3 + 1024);
        size_t produced = 0;
        if (decoder->decodeNextPart(encodedData_.data(), encodedData_.size(), &position,
                                    out.data() + channels_ * written, format.framesPerPart,
                                    &produced) != drDecoded)
            break;
        written += produced;
    }
    out.resize(written * channels_);
    out.shrink_to_fit();
    ready_ = written > 0;
    if (ready_) {
        encodedData_.clear();
        encodedData_.shrink_to_fit();
    }
}

sourceResult_t playSourceFile::readSamples(int16_t* dst, uint32_t maxFrames, uint32_t* framesGot,
                                           uint32_t* sampleRate, uint8_t* channels) {
    (void)sampleRate;
    if (!ready_ || !samples_ || readPos_ >= samples_->size())
        return srEnd;
    // The caller's channel count is the frame width; the source changes neither value.
    const uint32_t width = *channels ? *channels : 1;
    const size_t available = (samples_->size() - readPos_) / width;
    if (available == 0) {
        *framesGot = 0;
        return srEnd;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(maxFrames, available));
    *framesGot = n;
    std::memcpy(dst, samples_->data() + readPos_, size_t(n) * width * sizeof(int16_t));
    readPos_ += n * width;
    return srOk;
}

sourceResult_t playSourceFile::getFormat(uint32_t* sampleRate, uint8_t* channels) {
    if (!ready_)
        return srEnd;
    *sampleRate = sampleRate_;
    *channels = channels_;
    return srOk;
}

} // namespace audio
