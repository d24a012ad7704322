#include "utilities/textEncodings.h"

#include <iterator>

namespace enc {

namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr char16_t kKoi8RTable[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, //
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590, //
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, //
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, //
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556, //
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E, //
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, //
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9, //
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, //
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, //
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, //
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A, //
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, //
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, //
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412, //
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A, //
};

// Byte 0x98 is unassigned; its 0 never matches since units below 0x80 never
// reach the table.
constexpr char16_t kWin1251Table[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //
};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at data[0..length); returns the bytes it took (at
// least 1). An ill-formed sequence gives U+FFFD and takes its longest valid
// prefix (at least its first byte), so text after it resynchronises at once.
size_t decodeUtf8(const uint8_t* data, size_t length, char32_t& cp) {
    const uint8_t lead = data[0];
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0; // overlong
        else if (lead == 0xED)
            hi = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90; // overlong
        else if (lead == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        cp = kReplacement;
        return 1;
    }
    size_t used = 1;
    for (size_t k = 0; k < need; ++k) {
        if (used >= length) {
            cp = kReplacement;
            return used;
        }
        const uint8_t b = data[used];
        const uint8_t bLo = k == 0 ? lo : 0x80, bHi = k == 0 ? hi : 0xBF;
        if (b < bLo || b > bHi) {
            cp = kReplacement;
            return used;
        }
        cp = (cp << 6) | (b & 0x3F);
        ++used;
    }
    return used;
}

char mapUnit(char16_t unit, const char16_t (&table)[128]) {
    if (unit < 0x80)
        return static_cast<char>(unit);
    for (size_t i = 0; i < 128; ++i)
        if (table[i] == unit)
            return static_cast<char>(0x80 + i);
    return '?';
}

// One output byte per UTF-16 unit, so a character above U+FFFF gives "??".
// Input that is not UTF-8 comes from outside (files, devices, scripts): each
// ill-formed sequence becomes "?" rather than failing the whole text.
encodedText_t encodeSingleByte(const char* data, size_t length, const char16_t (&table)[128],
                               const encoding_t* coder) {
    encodedText_t out;
    out.coder = coder;
    if (length == 0)
        return out;
    out.bytes.reserve(length);
    const auto* in = reinterpret_cast<const uint8_t*>(data);
    size_t i = 0;
    while (i < length) {
        char32_t cp;
        i += decodeUtf8(in + i, length - i, cp);
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            out.bytes.push_back(mapUnit(char16_t(0xD800 + (v >> 10)), table));
            out.bytes.push_back(mapUnit(char16_t(0xDC00 + (v & 0x3FF)), table));
        } else {
            out.bytes.push_back(mapUnit(char16_t(cp), table));
        }
    }
    return out;
}

const std::string& noName() {
    static const std::string empty;
    return empty;
}

const std::string& pickName(const std::string (&names)[4], uint32_t index) {
    return index < 4 ? names[index] : noName();
}

} // namespace

// ---------------------------------------------------------------------------

const std::string& encoding_t::name(uint32_t) const {
    return noName();
}

encodedText_t encoding_t::encode(const char* data, size_t length) const {
    encodedText_t out;
    out.coder = this;
    if (length != 0)
        out.bytes.assign(data, length);
    return out;
}

std::string encoding_t::decode(const encodedText_t& text) const {
    return text.bytes;
}

const std::vector<std::unique_ptr<encoding_t>>& encoding_t::coders() {
    // Filled on first use rather than by registration objects at static
    // initialisation, so a lookup from another unit's static initialiser
    // cannot find the list still empty.
    static const std::vector<std::unique_ptr<encoding_t>> list = [] {
        std::vector<std::unique_ptr<encoding_t>> v;
        v.push_back(std::make_unique<coderKoi8R>());
        v.push_back(std::make_unique<coderUtf8>());
        v.push_back(std::make_unique<coderWin1251>());
        return v;
    }();
    return list;
}

const encoding_t* encoding_t::getCoder(const std::string& id, bool utf8MeansNone) {
    if (utf8MeansNone && id == "utf8")
        return nullptr;
    for (const auto& coder : coders())
        if (coder->name(nameIndex_t::id) == id)
            return coder.get();
    return nullptr;
}

encodedText_t encoding_t::convert(const encoding_t* coder, const std::string& text) {
    if (coder == nullptr)
        return encodedText_t{text, nullptr};
    return coder->encode(text.data(), text.size());
}

encodedText_t encoding_t::convert(const encoding_t* coder, std::istream& input) {
    std::string content;
    input.clear();
    input.seekg(0, std::ios::end);
    const std::streamoff end = input ? std::streamoff(input.tellg()) : -1;
    if (end >= 0) {
        input.seekg(0, std::ios::beg);
        content.resize(static_cast<size_t>(end));
        input.read(content.data(), end);
        // A stream that delivers less than it claimed: encode what arrived,
        // not a tail of zero bytes.
        content.resize(static_cast<size_t>(input.gcount()));
    } else {
        // Not seekable (a pipe): everything that is left.
        input.clear();
        content.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    }
    return convert(coder, content);
}

// ---------------------------------------------------------------------------

const std::string& coderKoi8R::name(uint32_t index) const {
    static const std::string names[4] = {"koi8-r", "koi8-r", "enc::coderKoi8R", "koi8r"};
    return pickName(names, index);
}

encodedText_t coderKoi8R::encode(const char* data, size_t length) const {
    return encodeSingleByte(data, length, kKoi8RTable, this);
}

std::string coderKoi8R::decode(const encodedText_t& text) const {
    return text.bytes;
}

const std::string& coderUtf8::name(uint32_t index) const {
    static const std::string names[4] = {"UTF-8", "UTF-8", "enc::coderUtf8", "utf8"};
    return pickName(names, index);
}

const std::string& coderWin1251::name(uint32_t index) const {
    static const std::string names[4] = {"windows-1251", "Windows-1251", "enc::coderWin1251", "win1251"};
    return pickName(names, index);
}

encodedText_t coderWin1251::encode(const char* data, size_t length) const {
    return encodeSingleByte(data, length, kWin1251Table, this);
}

std::string coderWin1251::decode(const encodedText_t& text) const {
    return text.bytes;
}

} // namespace enc

namespace kvUtils {

namespace {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::string utf16ToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count * 3 + 1);
    for (size_t i = 0; i < count; ++i) {
        const char32_t u = units[i];
        if (u == 0)
            continue; // padding of fixed-size text fields
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Encoding a lone surrogate would put ill-formed UTF-8 into the program.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

} // namespace kvUtils
