#pragma once
// Text coders: text inside the program is UTF-8; what leaves the station may
// have to be in a Russian single-byte code page. The coders convert one way
// only, from UTF-8 to their encoding. Options store a coder by its id
// ("koi8r", "utf8", "win1251").
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace enc {

class encoding_t;

struct encodedText_t {
    std::string bytes;
    const encoding_t* coder = nullptr; // not owned; null when nothing was recoded
};

class encoding_t {
public:
    // Indexes of `name`.
    enum nameIndex_t : uint32_t { mimeCharset = 0, title = 1, titleContext = 2, id = 3 };

    virtual ~encoding_t() = default;

    // One of the coder's names (see nameIndex_t); empty for any other index.
    virtual const std::string& name(uint32_t index) const;
    // UTF-8 bytes to this coder's encoding. The base copies the bytes unchanged.
    virtual encodedText_t encode(const char* data, size_t length) const;
    // The encoded bytes as a plain string (no conversion back).
    virtual std::string decode(const encodedText_t& text) const;

    // Every coder, in the order of choice lists: KOI8-R, UTF-8, Windows-1251.
    static const std::vector<std::unique_ptr<encoding_t>>& coders();
    // The coder with this id, null when none has it. With utf8MeansNone set,
    // "utf8" gives null as well: the caller then writes its text unchanged.
    static const encoding_t* getCoder(const std::string& id, bool utf8MeansNone = true);
    // A null coder leaves the text unchanged (with a null coder in the result).
    static encodedText_t convert(const encoding_t* coder, const std::string& text);
    // Encodes everything from the start of the stream to its end.
    static encodedText_t convert(const encoding_t* coder, std::istream& input);
};

class coderKoi8R : public encoding_t {
public:
    const std::string& name(uint32_t index) const override;
    encodedText_t encode(const char* data, size_t length) const override;
    std::string decode(const encodedText_t& text) const override;
};

class coderUtf8 : public encoding_t {
public:
    const std::string& name(uint32_t index) const override;
};

class coderWin1251 : public encoding_t {
public:
    const std::string& name(uint32_t index) const override;
    encodedText_t encode(const char* data, size_t length) const override;
    std::string decode(const encodedText_t& text) const override;
};

} // namespace enc

namespace kvUtils {

// 16-bit text of legacy data files to UTF-8. NUL units are dropped; a
// surrogate pair becomes one 4-byte sequence, a lone surrogate U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, size_t count);

} // namespace kvUtils
