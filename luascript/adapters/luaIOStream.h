#pragma once
// The class iostream of format scripts: sequential byte access to one
// stream, integers of 1, 2 or 4 bytes in a chosen byte order and strings in
// six layouts. The scripted format owns the adapter; scripts only refer to it.
// What a script writes is charged to its run (see scriptMemoryAccount.h):
// to its memory when the stream holds it, to its output bound when the
// stream is a file.
#include "luascript/exec/scriptMemoryAccount.h"

#include <lua.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace luascript {
class luaEnvironment;
}

namespace lua_iostream {

enum strFmt_t : int32_t {
    strFmtRN = 0,
    strFmtAsIsNoLen = 1,
    strFmtZeroLen = 2,
    strFmtOneByteLen = 3,
    strFmtTwoBytesLen = 4,
    strFmtFourBytesLen = 5
};

class streamAdapter {
public:
    // Longest string body a read accepts; a larger length prefix reads as "".
    static constexpr uint32_t maxStringBytes = 1048576;

    // The readable data ends where the stream's input ends now; the writes
    // are charged to the account.
    streamAdapter(std::iostream& stream, luascript::scriptMemoryAccount& account);

    // The script's string itself, not a copy.
    bool writeStr(std::string_view value);
    bool writeUint(uint32_t value, uint8_t size);
    bool writeInt(uint32_t value, uint8_t size) { return writeUint(value, size); }
    std::string readStr(int32_t bufSz);
    int32_t readInt(uint8_t size);
    bool eof() const;
    void configureFormat(bool littleEndian, int32_t strFmtCode);

private:
    void charge(size_t bytes);
    size_t readBytes(char* out, size_t count);
    bool readUnsigned(uint8_t size, uint32_t& value);
    std::string readCounted(int64_t count);
    std::string readTerminated(bool lines);

    std::iostream* stream_;
    luascript::scriptMemoryAccount* account_;
    bool toFile_ = false;
    bool littleEndian_ = true;
    bool hostLittleEndian_ = true;
    int32_t strFmt_ = strFmtAsIsNoLen;
    int64_t readPos_ = 0;
    int64_t readEnd_ = 0;
};

// Binds the class iostream; the write functions only when writable, the
// read functions only when readable.
void regAdapter(lua_State* L, luascript::luaEnvironment* env, bool readable, bool writable);

} // namespace lua_iostream
