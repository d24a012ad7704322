#include "luascript/adapters/luaIOStream.h"

#include "LuaIntf/LuaIntf.h"
#include "luascript/luaEnvironment.h"

#include <algorithm>
#include <fstream>
#include <iostream>

namespace lua_iostream {

namespace {
constexpr size_t lineChunkBytes = 128;
constexpr size_t lineReserveBytes = 1024;
} // namespace

streamAdapter::streamAdapter(std::iostream& stream, luascript::scriptMemoryAccount& account)
    : stream_(&stream), account_(&account) {
    // A file stream holds no more than its buffer of what is written to it.
    toFile_ = dynamic_cast<std::filebuf*>(stream.rdbuf()) != nullptr;
    readPos_ = static_cast<int64_t>(stream_->tellg());
    stream_->seekg(0, std::ios::end);
    readEnd_ = static_cast<int64_t>(stream_->tellg());
    stream_->seekg(readPos_);
    if (readPos_ < 0 || readEnd_ < 0) {
        readPos_ = 0;
        readEnd_ = 0;
    }
}

void streamAdapter::charge(size_t bytes) {
    if (toFile_)
        account_->chargeOutput(bytes);
    else
        account_->charge(bytes);
}

bool streamAdapter::writeUint(uint32_t value, uint8_t size) {
    char bytes[4];
    if (size != 1 && size != 2 && size != 4)
        return false;
    charge(size);
    for (uint8_t i = 0; i < size; ++i) {
        const uint32_t shift = littleEndian_ == hostLittleEndian_ ? 8u * i : 8u * (size - 1 - i);
        bytes[i] = static_cast<char>((value >> shift) & 0xFFu);
    }
    stream_->write(bytes, size);
    return !stream_->fail();
}

bool streamAdapter::writeStr(std::string_view value) {
    switch (strFmt_) {
    case strFmtRN:
    case strFmtAsIsNoLen:
    case strFmtZeroLen:
        charge(value.size() + (strFmt_ == strFmtRN ? 2 : strFmt_ == strFmtZeroLen ? 1 : 0));
        stream_->write(value.data(), static_cast<std::streamsize>(value.size()));
        if (strFmt_ == strFmtRN)
            stream_->write("\r\n", 2);
        else if (strFmt_ == strFmtZeroLen)
            stream_->put('\0');
        break;
    default: {
        const uint8_t size = strFmt_ == strFmtOneByteLen ? 1 : strFmt_ == strFmtTwoBytesLen ? 2 : 4;
        const uint64_t modulus = size == 4 ? (uint64_t{1} << 32) : (uint64_t{1} << (8 * size));
        const uint32_t length = static_cast<uint32_t>(value.size() % modulus);
        if (!writeUint(length, size))
            return false;
        charge(length);
        stream_->write(value.data(), length);
    }
    }
    return !stream_->fail();
}

size_t streamAdapter::readBytes(char* out, size_t count) {
    if (readPos_ >= readEnd_ || stream_->fail())
        return 0;
    count = std::min<size_t>(count, static_cast<size_t>(readEnd_ - readPos_));
    stream_->seekg(readPos_);
    stream_->read(out, static_cast<std::streamsize>(count));
    if (stream_->fail())
        return 0;
    return static_cast<size_t>(stream_->gcount());
}

bool streamAdapter::readUnsigned(uint8_t size, uint32_t& value) {
    value = 0;
    if (size != 1 && size != 2 && size != 4)
        return false;
    unsigned char bytes[4] = {};
    const size_t got = readBytes(reinterpret_cast<char*>(bytes), size);
    readPos_ = got == size ? readPos_ + size : readEnd_;
    if (got != size)
        return false;
    for (uint8_t i = 0; i < size; ++i) {
        const uint32_t shift = littleEndian_ ? 8u * i : 8u * (size - 1 - i);
        value |= static_cast<uint32_t>(bytes[i]) << shift;
    }
    return true;
}

int32_t streamAdapter::readInt(uint8_t size) {
    uint32_t value = 0;
    if (!readUnsigned(size, value))
        return 0;
    if (size == 1)
        return static_cast<int8_t>(value);
    if (size == 2)
        return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

std::string streamAdapter::readCounted(int64_t count) {
    if (count < 1 || count > maxStringBytes)
        return {};
    std::string text(static_cast<size_t>(count), '\0');
    const size_t got = readBytes(text.data(), text.size());
    readPos_ = got == text.size() ? readPos_ + count : readEnd_;
    if (got != text.size())
        return {};
    return text;
}

std::string streamAdapter::readTerminated(bool lines) {
    std::string result;
    result.reserve(lineReserveBytes);
    char chunk[lineChunkBytes];
    bool pendingCr = false;
    for (;;) {
        const size_t got = readBytes(chunk, sizeof chunk);
        if (got == 0) {
            readPos_ = std::max(readPos_, readEnd_);
            return result;
        }
        size_t i = 0;
        if (pendingCr) {
            if (chunk[0] == '\n') {
                result.push_back('\n');
                readPos_ += 1;
            }
            return result;
        }
        for (; i < got; ++i) {
            const char byte = chunk[i];
            if (!lines) {
                if (byte == '\0') {
                    readPos_ += static_cast<int64_t>(i + 1);
                    return result;
                }
                result.push_back(byte);
                continue;
            }
            result.push_back(byte);
            if (byte == '\n') {
                readPos_ += static_cast<int64_t>(i + 1);
                return result;
            }
            if (byte == '\r') {
                if (i + 1 < got) {
                    if (chunk[i + 1] == '\n') {
                        result.push_back('\n');
                        readPos_ += static_cast<int64_t>(i + 2);
                    } else {
                        readPos_ += static_cast<int64_t>(i + 1);
                    }
                    return result;
                }
                pendingCr = true;
            }
        }
        readPos_ += static_cast<int64_t>(got);
    }
}

std::string streamAdapter::readStr(int32_t bufSz) {
    switch (strFmt_) {
    case strFmtRN:
        return readTerminated(true);
    case strFmtAsIsNoLen:
        return readCounted(bufSz);
    case strFmtZeroLen:
        return readTerminated(false);
    default: {
        const uint8_t size = strFmt_ == strFmtOneByteLen ? 1 : strFmt_ == strFmtTwoBytesLen ? 2 : 4;
        uint32_t length = 0;
        if (!readUnsigned(size, length))
            return {};
        return readCounted(length);
    }
    }
}

bool streamAdapter::eof() const { return readPos_ >= readEnd_ || stream_->fail(); }

void streamAdapter::configureFormat(bool littleEndian, int32_t strFmtCode) {
    littleEndian_ = littleEndian;
    strFmt_ = strFmtCode >= strFmtRN && strFmtCode <= strFmtFourBytesLen ? strFmtCode : strFmtRN;
}

void regAdapter(lua_State* L, luascript::luaEnvironment* env, bool readable, bool writable) {
    using LuaIntf::optArg;
    auto binder = LuaIntf::CppBindModule::globals(L).beginClass<streamAdapter>("iostream");
    if (writable) {
        binder.addFunction("writeStr", &streamAdapter::writeStr);
        binder.addFunction<optArg<uint32_t>, optArg<uint8_t>>("writeUint", &streamAdapter::writeUint);
        binder.addFunction<optArg<uint32_t>, optArg<uint8_t>>("writeInt", &streamAdapter::writeInt);
    }
    if (readable) {
        binder.addFunction<optArg<int32_t>>("readStr", &streamAdapter::readStr);
        binder.addFunction("readInt", &streamAdapter::readInt);
        binder.addFunction("eof", &streamAdapter::eof);
    }
    static const char* const codeNames[] = {"strFmtRN",         "strFmtAsIsNoLen",   "strFmtZeroLen",
                                            "strFmtOneByteLen", "strFmtTwoBytesLen", "strFmtFourBytesLen"};
    for (int32_t code = 0; code < 6; ++code)
        binder.defineConstant(codeNames[code], code);
    binder.defineConstant("numFmtLittleEndian", true);
    binder.defineConstant("numFmtBigEndian", false);
    binder.addFunction<optArg<bool>, optArg<int32_t>>("configureFormat", &streamAdapter::configureFormat);
    binder.close();

    if (!env || !env->isDocumentationEnabled())
        return;
    using luascript::luaEnvironment;
    using arg = luaEnvironment::typedName_t;
    const char* cls = "iostream";
    if (writable) {
        env->addObject(nullptr, cls, arg("writeStr", "bool"), luaEnvironment::Method, {arg("val", "string")});
        env->addObject(nullptr, cls, arg("writeUint", "bool"), luaEnvironment::Method,
                       {arg("val", "int"), arg("sz", "int")});
        env->addObject(nullptr, cls, arg("writeInt", "bool"), luaEnvironment::Method,
                       {arg("val", "int"), arg("sz", "int")});
    }
    if (readable) {
        env->addObject(nullptr, cls, arg("readStr", "string"), luaEnvironment::Method,
                       {arg("bufSz", "int", luaEnvironment::flagOpt)});
        env->addObject(nullptr, cls, arg("readInt", "int"), luaEnvironment::Method, {arg("sz", "int")});
        env->addObject(nullptr, cls, arg("eof", "bool"), luaEnvironment::Method, {});
    }
    const int32_t codeGroup = env->addConstGroup("iostream.strFmtCode");
    const int32_t orderGroup = env->addConstGroup("iostream.endianess");
    for (const char* name : codeNames)
        env->addObject(nullptr, cls, arg(name, "int"), luaEnvironment::Constant).object->constGroup = codeGroup;
    for (const char* name : {"numFmtLittleEndian", "numFmtBigEndian"})
        env->addObject(nullptr, cls, arg(name, "bool"), luaEnvironment::Constant).object->constGroup = orderGroup;
    arg endianess("endianess", "bool");
    endianess.constGroup = orderGroup;
    arg code("strFmtCode", "int");
    code.constGroup = codeGroup;
    env->addObject(nullptr, cls, arg("configureFormat", ""), luaEnvironment::Method, {endianess, code});
}

} // namespace lua_iostream
