#pragma once
// Binary frames of the UMB protocol (frame version 1.0) as the WS500-UMB
// station speaks them: the request for the online data of several channels and
// the cutting of its replies out of the received bytes.
#include "utilities/ringBuffer.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace comps::umb {

// CRC-16 with the reflected polynomial 0x8408, start 0xFFFF, no final inversion.
uint16_t checksum(const uint8_t* data, size_t length);

// The request for the online data of the channels (command 0x2F).
std::vector<uint8_t> channelsRequest(uint16_t to, uint16_t from, const std::vector<uint16_t>& channels);

using channelValues_t = std::vector<std::pair<uint16_t, double>>;

// The channel values of a whole reply frame to command 0x2F: the entries up
// to the first bad one. False when the station reported a failure.
bool decodeChannels(const uint8_t* frame, size_t length, channelValues_t& values);

// Cuts frames out of the received bytes in place: foreign bytes are dropped
// one at a time, a frame start waits for the rest of its frame.
class frameReceiver {
public:
    static constexpr uint32_t inputSize = 1024;
    static constexpr size_t longestFrame = 267;

    frameReceiver() : input_(inputSize) {}

    // Takes what fits (bytes beyond the ring's room are lost).
    void append(const uint8_t* data, size_t length);
    // Calls onValues for every good reply to command 0x2F found; frames of
    // other commands are passed over.
    template <typename F> void process(F&& onValues) {
        uint8_t frame[longestFrame];
        while (nextFrame(frame)) {
            channelValues_t values;
            if (frame[8] == 0x2F && decodeChannels(frame, frame[6] + 12u, values))
                onValues(values);
        }
    }
    size_t buffered() const { return input_.available(); }

private:
    // Copies the next good frame into frame and takes it from the input.
    bool nextFrame(uint8_t* frame);

    kvUtils::ringBuffer input_;
};

} // namespace comps::umb
