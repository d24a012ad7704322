// The telegram text writer's exact bytes (groups, description blocks, line
// wrap, separators, the end of a part) and the rounding of message values.
#include "formats/telegramTextWriter.h"

#include "utilities/numericUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

using formats::telegramGroupLink_t;
using formats::telegramTextWriter;

namespace {

std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string leDouble(double v) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Writes the groups, each completed by nextGroup.
void writeGroups(telegramTextWriter& writer, std::initializer_list<const char*> groups) {
    for (const char* group : groups) {
        writer.writeGroup(group, "", 0, -2);
        writer.nextGroup();
    }
}

} // namespace

TEST(telegramTextWriter, GroupBlocksCarryValueAndLink) {
    std::stringstream out;
    telegramTextWriter writer(&out);
    writer.setDescriptions(true);
    writer.writeGroup("12345", "Height %1 (km)", 1.5, 1, telegramGroupLink_t{1, 7});
    writer.writeGroup("99", "Indicator", 0, -2);
    writer.writeGroup("00", "Zero", 0.25, -1, telegramGroupLink_t{0x102, 0x01020304});
    const std::string expected = bytes({0x02}) + "12345" + bytes({0x03, 0x1C, 0x01}) + le32(7) +
                                 bytes({0x11}) + leDouble(1.5) + le32(1) + "Height %1 (km)" + bytes({0x04}) +
                                 bytes({0x02}) + "99" + bytes({0x03, 0x12}) + "Indicator" + bytes({0x04}) +
                                 bytes({0x02}) + "00" + bytes({0x03, 0x1C, 0x02}) + le32(0x01020304) +
                                 bytes({0x11}) + leDouble(0.25) + le32(0xFFFFFFFF) + "Zero" + bytes({0x04});
    EXPECT_EQ(out.str(), expected);
}

TEST(telegramTextWriter, HeadingBlocks) {
    std::stringstream out;
    telegramTextWriter writer(&out);
    writer.writeDescription(0, "Not written");
    EXPECT_EQ(out.str(), "");
    writer.writeDescriptionAlways(0, "TEMP");
    writer.setDescriptions(true);
    writer.writeDescription(2, "Point", telegramGroupLink_t{1, 42});
    EXPECT_EQ(out.str(), bytes({0x01, 0x1D, 0x00}) + "TEMP" + bytes({0x17}) + bytes({0x01, 0x1E, 0x02, 0x01}) +
                             le32(42) + "Point" + bytes({0x17}));
}

TEST(telegramTextWriter, EightGroupsALineAndSeparators) {
    const struct {
        const char* name;
        bool wrap;
        const char* separator;
        std::initializer_list<const char*> groups;
        const char* text;
    } cases[] = {
        {"wrap", true, "", {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9"},
         "G1 G2 G3 G4 G5 G6 G7 G8\r\nG9 "},
        {"no wrap", false, "", {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9"},
         "G1 G2 G3 G4 G5 G6 G7 G8 G9 "},
        {"separator", false, "- ", {"A", "B", "C"}, "A - B - C "},
        {"separator at a wrap", true, "- ", {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
         "1 - 2 - 3 - 4 - 5 - 6 - 7 - 8\r\n- 9 "},
        {"blank ends a group", false, "", {"AB ", "CD"}, "AB CD "},
    };
    for (const auto& c : cases) {
        std::stringstream out;
        telegramTextWriter writer(&out);
        writer.setLineWrap(c.wrap);
        writer.setSeparatorText(c.separator);
        writer.setCopyText(true);
        writeGroups(writer, c.groups);
        EXPECT_EQ(out.str(), c.text) << c.name;
        // The copy has no separators.
        std::string copy;
        for (const char* g : c.groups)
            copy += g;
        EXPECT_EQ(writer.getCopyText().size() >= copy.size(), true) << c.name;
        EXPECT_EQ(writer.getCopyText().find("- "), std::string::npos) << c.name;
    }
}

TEST(telegramTextWriter, EndOfPart) {
    const struct {
        const char* name;
        const char* separator;
        const char* before;
        std::initializer_list<const char*> groups;
        const char* text;
    } cases[] = {
        {"trailing blank", "", "", {"A", "B"}, "A B=\r\n"},
        {"separator before the equals sign", "- ", "", {"A", "B"}, "A - B- =\r\n"},
        {"after a line end", "", "", {"1", "2", "3", "4", "5", "6", "7", "8"}, "1 2 3 4 5 6 7 8=\r\n"},
        {"only blanks and line ends", "", " \r\n", {}, "=\r\n"},
    };
    for (const auto& c : cases) {
        std::stringstream out;
        out << c.before;
        telegramTextWriter writer(&out);
        writer.setSeparatorText(c.separator);
        writeGroups(writer, c.groups);
        writer.finishPart();
        EXPECT_EQ(out.str(), c.text) << c.name;
    }

    // With descriptions the part ends with an empty level-1 heading and described groups.
    std::stringstream out;
    telegramTextWriter writer(&out);
    writer.setDescriptions(true);
    writer.writeGroup("A", "", 0, -2);
    writer.nextGroup();
    writer.finishPart();
    EXPECT_EQ(out.str(), bytes({0x02}) + "A" + bytes({0x03, 0x12, 0x04}) + bytes({0x01, 0x1D, 0x01, 0x17}) +
                             bytes({0x02}) + "=" + bytes({0x03, 0x12}) + "Section end" + bytes({0x04}) +
                             bytes({0x02}) + "\r\n" + bytes({0x03, 0x12, 0x04}));
}

TEST(telegramTextWriter, WithoutStreamOnlyTheCopyGrows) {
    telegramTextWriter writer;
    writer.setCopyText(true);
    writer.setSeparatorText("- ");
    writer.setDescriptions(true);
    writer.writeDescription(1, "Lost");
    writeGroups(writer, {"A", "B"});
    writer.finishPart();
    EXPECT_EQ(writer.getCopyText(), "A B ");
    writer.clearCopyText();
    EXPECT_EQ(writer.getCopyText(), "");

    // Its own stream.
    telegramTextWriter own;
    own.useInternalStream();
    writeGroups(own, {"X"});
    own.finishPart();
    EXPECT_EQ(own.internalStream().str(), "X=\r\n");
}

TEST(telegramRounding, Wind) {
    const struct {
        double speed, direction;
        int32_t sd, dd;
        double roundedSpeed, roundedDirection;
    } cases[] = {
        {0.004, 123, 1, 0, 0.0, 0},  // calm
        {5, 359.996, 0, 0, 5, 360},  // north is 360
        {5, -10, 0, 0, 5, 350},      // back into 0..360 once
        {5, 370, 0, 0, 5, 10},
        {2.45, 45.5, 1, 0, 2.5, 46}, // halves away from zero
        {12.25, 0.004, 1, 2, 12.3, 360},
    };
    for (const auto& c : cases) {
        double speed = c.speed;
        double direction = c.direction;
        formats::roundWind(speed, direction, c.sd, c.dd);
        EXPECT_DOUBLE_EQ(speed, c.roundedSpeed) << c.speed << " " << c.direction;
        EXPECT_DOUBLE_EQ(direction, c.roundedDirection) << c.speed << " " << c.direction;
    }
}

TEST(telegramRounding, ValidValues) {
    using value_t = kvBaseTypes::validatableValue<double>;
    const struct {
        value_t speed, direction;
        value_t roundedSpeed, roundedDirection;
    } cases[] = {
        {{5.04, true}, {359.6, true}, {5.0, true}, {360.0, true}},
        {{0.0004, true}, {120.0, true}, {0.0, true}, {0.0, true}},
        {{5.0, false}, {120.4, true}, {5.0, false}, {120.0, false}},
        {{5.0, true}, {120.4, false}, {5.0, true}, {120.4, false}},
        {{5.0, true}, {-10.4, true}, {5.0, true}, {-10.0, true}}, // no bringing back into 0..360
    };
    for (const auto& c : cases) {
        value_t speed = c.speed;
        value_t direction = c.direction;
        formats::roundValidValue(speed, direction, 1, 0);
        EXPECT_EQ(speed.valid, c.roundedSpeed.valid);
        EXPECT_DOUBLE_EQ(speed.value, c.roundedSpeed.value);
        EXPECT_EQ(direction.valid, c.roundedDirection.valid) << c.direction.value;
        EXPECT_DOUBLE_EQ(direction.value, c.roundedDirection.value) << c.direction.value;
    }
}

TEST(telegramRounding, HalfEven) {
    const std::pair<double, int32_t> cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {2.46, 2}, {2.56, 3}, {2.54, 2}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(kvUtils::roundHalfEven(value), rounded) << value;
}
