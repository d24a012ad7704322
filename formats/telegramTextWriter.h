#pragma once
// Writes a coded message as groups separated by blanks, eight groups to a
// line, optionally with a separator text between groups and a plain copy of
// what was written. For the telegram view it embeds description blocks
// (control-byte frames around each group and heading) that carry captions,
// values and links to the sounding's records.
//
// Description blocks, numbers little-endian, texts without terminator:
//   heading: 01, then 1D level (no link) or 1E level kind value(4), text, 17
//   group:   02 text 03 [1C kind value(4)] (12 | 11 value(double) decimals(4)) description 04
// A heading of level 1 with empty text marks the end of a part. A group
// carries a value unless its decimals are below -1; "%1" in its description
// stands for the value.
#include "utilities/validatableValue.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

namespace formats {

// Ties a group or heading to an object of the sounding; kind 0 is no link.
struct telegramGroupLink_t {
    int32_t kind = 0;
    uint32_t value = 0;
};

class telegramTextWriter {
public:
    // out may be null: nothing reaches a stream, the copy text still grows.
    explicit telegramTextWriter(std::iostream* out = nullptr);
    telegramTextWriter(const telegramTextWriter&) = delete;
    telegramTextWriter& operator=(const telegramTextWriter&) = delete;

    void setStream(std::iostream* out) { out_ = out; }
    // The writer's own string stream becomes the output.
    void useInternalStream() { out_ = &internal_; }
    std::stringstream& internalStream() { return internal_; }

    void setSeparatorText(const std::string& text) { separator_ = text; }
    void setLineWrap(bool on) { lineWrap_ = on; }
    void setCopyText(bool on) { copyEnabled_ = on; }
    const std::string& getCopyText() const { return copy_; }
    void clearCopyText();
    void resetGroupCount();
    // Set from the I/O context's description request.
    void setDescriptions(bool on) { descriptions_ = on; }
    bool descriptionsEnabled() const { return descriptions_; }

    // The decimals of a group that carries no value.
    static constexpr int32_t noValue = -2;

    void writeGroup(const std::string& text, const std::string& description, double value, int32_t decimals,
                    const telegramGroupLink_t& link = {});
    // Completes the group: a line end after the eighth of a line (with wrap on), else a blank.
    void nextGroup(int32_t unused = 0);
    // A heading block when descriptions are on.
    void writeDescription(int32_t level, const std::string& heading, const telegramGroupLink_t& link = {});
    void writeDescriptionAlways(int32_t level, const std::string& heading, const telegramGroupLink_t& link = {});
    // Trims trailing blanks and line ends of the stream, then writes "=" and CR LF.
    void finishPart();

private:
    void put(const std::string& bytes);
    void putByte(uint8_t byte);

    std::iostream* out_ = nullptr;
    int32_t groupCount_ = 0;
    bool endsWithBlank_ = false;
    bool separatorPending_ = false;
    bool lineWrap_ = true;
    std::string separator_;
    std::string copy_;
    bool copyEnabled_ = false;
    std::stringstream internal_;
    bool descriptions_ = false;
};

// Wind for a message: a direction outside 0..360 is brought back once, both
// are rounded (halves away from zero) to their decimals; calm has direction 0,
// wind from the north 360.
void roundWind(double& speed, double& direction, int32_t speedDecimals, int32_t directionDecimals);
// The same on values that may be missing, without bringing the direction into 0..360.
void roundValidValue(kvBaseTypes::validatableValue<double>& speed, kvBaseTypes::validatableValue<double>& direction,
                     int32_t speedDecimals, int32_t directionDecimals);

} // namespace formats
