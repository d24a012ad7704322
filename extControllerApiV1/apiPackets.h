#pragma once
// The request and answer structures of the controller API v1, field by field
// in wire order. Each is built either from its field values (the writer: a
// finalized packet with the structure's code) or from a received packet (the
// reader: valid when every field was present; bytes after the last field are
// ignored). The station reads requests and writes answers; the other
// directions serve a controller built on the same definitions.
#include "extControllerApiV1/apiCodes.h"
#include "extControllerApiV1/apiPacket.h"

#include <cstdint>
#include <memory>
#include <string>

namespace extCtl {

namespace detail {

struct fieldWriter {
    apiPacket& packet;
    void operator()(uint8_t v) { packet.appendU8(v); }
    void operator()(uint16_t v) { packet.appendU16(v); }
    void operator()(uint32_t v) { packet.appendU32(v); }
    void operator()(int32_t v) { packet.appendI32(v); }
    void operator()(const std::string& v) { packet.appendStr8(v); }
    void str16(const std::string& v) { packet.appendStr16(v); }
};

struct fieldReader {
    apiPacket& packet;
    bool ok = true;
    void operator()(uint8_t& v) { ok = ok && packet.readU8(v); }
    void operator()(uint16_t& v) { ok = ok && packet.readU16(v); }
    void operator()(uint32_t& v) { ok = ok && packet.readU32(v); }
    void operator()(int32_t& v) { ok = ok && packet.readI32(v); }
    void operator()(std::string& v) { ok = ok && packet.readStr8(v); }
    void str16(std::string& v) { ok = ok && packet.readStr16(v); }
};

} // namespace detail

template <typename Derived, uint16_t Code> struct packetStructure {
    static constexpr uint16_t code = Code;

    std::unique_ptr<apiPacket> packet;
    bool valid = false;

protected:
    void build() {
        packet = std::make_unique<apiPacket>(Code);
        detail::fieldWriter writer{*packet};
        static_cast<Derived*>(this)->fields(writer);
        packet->finalize();
        valid = true;
    }
    void parse(const apiPacket& received) {
        packet = std::make_unique<apiPacket>(received);
        packet->resetRead();
        detail::fieldReader reader{*packet};
        static_cast<Derived*>(this)->fields(reader);
        valid = reader.ok;
    }
};

// The readers take a received packet; the writers the field values.
#define KV_EXTCTL_READER(name)                                                                               \
    explicit name(const apiPacket& received) {                                                               \
        parse(received);                                                                                     \
    }

// ---- Requests -----------------------------------------------------------------

struct pcktGetSoftwareInfoReq : packetStructure<pcktGetSoftwareInfoReq, codeGetSoftwareInfo> {
    pcktGetSoftwareInfoReq() { build(); }
    KV_EXTCTL_READER(pcktGetSoftwareInfoReq)
    template <typename F> void fields(F&) {}
};

struct pcktGetStationConfigReq : packetStructure<pcktGetStationConfigReq, codeGetStationConfig> {
    pcktGetStationConfigReq() { build(); }
    KV_EXTCTL_READER(pcktGetStationConfigReq)
    template <typename F> void fields(F&) {}
};

struct pcktGetSessionStateReq : packetStructure<pcktGetSessionStateReq, codeGetSessionState> {
    uint8_t sessionIndex = 0;
    explicit pcktGetSessionStateReq(uint8_t index) : sessionIndex(index) { build(); }
    KV_EXTCTL_READER(pcktGetSessionStateReq)
    template <typename F> void fields(F& f) { f(sessionIndex); }
};

struct pcktSetSessionParameterReq : packetStructure<pcktSetSessionParameterReq, codeSetSessionParameter> {
    uint8_t sessionIndex = 0;
    uint8_t parameter = 0;
    std::string value;
    pcktSetSessionParameterReq(uint8_t index, uint8_t number, std::string text)
        : sessionIndex(index), parameter(number), value(std::move(text)) {
        build();
    }
    KV_EXTCTL_READER(pcktSetSessionParameterReq)
    template <typename F> void fields(F& f) {
        f(sessionIndex);
        f(parameter);
        f(value);
    }
};

struct pcktGetSessionParameterReq : packetStructure<pcktGetSessionParameterReq, codeGetSessionParameter> {
    uint8_t sessionIndex = 0;
    uint8_t parameter = 0;
    pcktGetSessionParameterReq(uint8_t index, uint8_t number) : sessionIndex(index), parameter(number) { build(); }
    KV_EXTCTL_READER(pcktGetSessionParameterReq)
    template <typename F> void fields(F& f) {
        f(sessionIndex);
        f(parameter);
    }
};

struct pcktSetSystemParameterReq : packetStructure<pcktSetSystemParameterReq, codeSetSystemParameter> {
    uint8_t parameter = 0;
    std::string value;
    pcktSetSystemParameterReq(uint8_t number, std::string text) : parameter(number), value(std::move(text)) {
        build();
    }
    KV_EXTCTL_READER(pcktSetSystemParameterReq)
    template <typename F> void fields(F& f) {
        f(parameter);
        f(value);
    }
};

struct pcktGetSystemParameterReq : packetStructure<pcktGetSystemParameterReq, codeGetSystemParameter> {
    uint8_t parameter = 0;
    explicit pcktGetSystemParameterReq(uint8_t number) : parameter(number) { build(); }
    KV_EXTCTL_READER(pcktGetSystemParameterReq)
    template <typename F> void fields(F& f) { f(parameter); }
};

struct pcktMakeTelegramReq : packetStructure<pcktMakeTelegramReq, codeMakeTelegram> {
    uint8_t sessionIndex = 0;
    uint8_t formatCode = 0;
    std::string configuration;
    pcktMakeTelegramReq(uint8_t index, uint8_t code, std::string config)
        : sessionIndex(index), formatCode(code), configuration(std::move(config)) {
        build();
    }
    KV_EXTCTL_READER(pcktMakeTelegramReq)
    template <typename F> void fields(F& f) {
        f(sessionIndex);
        f(formatCode);
        f(configuration);
    }
};

struct pcktGetParamDescriptionReq : packetStructure<pcktGetParamDescriptionReq, codeGetParamDescription> {
    uint8_t tableSelector = 0;
    uint8_t parameterIndex = 0;
    pcktGetParamDescriptionReq(uint8_t selector, uint8_t index) : tableSelector(selector), parameterIndex(index) {
        build();
    }
    KV_EXTCTL_READER(pcktGetParamDescriptionReq)
    template <typename F> void fields(F& f) {
        f(tableSelector);
        f(parameterIndex);
    }
};

// ---- Answers ------------------------------------------------------------------

struct pcktGetSoftwareInfoAck : packetStructure<pcktGetSoftwareInfoAck, answerCode(codeGetSoftwareInfo)> {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint32_t buildNumber = 0;
    std::string text;
    pcktGetSoftwareInfoAck(uint16_t majorVersion, uint16_t minorVersion, uint32_t number, std::string info)
        : major(majorVersion), minor(minorVersion), buildNumber(number), text(std::move(info)) {
        build();
    }
    KV_EXTCTL_READER(pcktGetSoftwareInfoAck)
    template <typename F> void fields(F& f) {
        f(major);
        f(minor);
        f(buildNumber);
        f(text);
    }
};

struct pcktGetStationConfigAck : packetStructure<pcktGetStationConfigAck, answerCode(codeGetStationConfig)> {
    uint8_t sessions = 0;
    uint8_t hardwareStatus = 0;
    uint8_t systemParameters = 0;
    pcktGetStationConfigAck(uint8_t sessionCount, uint8_t status, uint8_t parameterCount)
        : sessions(sessionCount), hardwareStatus(status), systemParameters(parameterCount) {
        build();
    }
    KV_EXTCTL_READER(pcktGetStationConfigAck)
    template <typename F> void fields(F& f) {
        f(sessions);
        f(hardwareStatus);
        f(systemParameters);
    }
};

struct pcktGetSessionStateAck : packetStructure<pcktGetSessionStateAck, answerCode(codeGetSessionState)> {
    uint8_t sessionIndex = 0;
    int32_t state = 0;
    uint8_t sessionParameters = 0;
    std::string stateText;
    pcktGetSessionStateAck(uint8_t index, int32_t value, uint8_t parameterCount, std::string text)
        : sessionIndex(index), state(value), sessionParameters(parameterCount), stateText(std::move(text)) {
        build();
    }
    KV_EXTCTL_READER(pcktGetSessionStateAck)
    template <typename F> void fields(F& f) {
        f(sessionIndex);
        f(state);
        f(sessionParameters);
        f(stateText);
    }
};

// 0xC007 and 0xC008 share their fields.
template <uint16_t Code> struct sessionParameterAck : packetStructure<sessionParameterAck<Code>, Code> {
    uint8_t sessionIndex = 0;
    uint8_t parameter = 0;
    uint8_t source = 0;
    std::string value;
    sessionParameterAck(uint8_t index, uint8_t number, uint8_t valueSource, std::string text)
        : sessionIndex(index), parameter(number), source(valueSource), value(std::move(text)) {
        this->build();
    }
    explicit sessionParameterAck(const apiPacket& received) { this->parse(received); }
    template <typename F> void fields(F& f) {
        f(sessionIndex);
        f(parameter);
        f(source);
        f(value);
    }
};
using pcktSetSessionParameterAck = sessionParameterAck<answerCode(codeSetSessionParameter)>;
using pcktGetSessionParameterAck = sessionParameterAck<answerCode(codeGetSessionParameter)>;

// 0xC00B and 0xC00D share their fields.
template <uint16_t Code> struct systemParameterAck : packetStructure<systemParameterAck<Code>, Code> {
    uint8_t parameter = 0;
    uint8_t source = 0;
    std::string value;
    systemParameterAck(uint8_t number, uint8_t valueSource, std::string text)
        : parameter(number), source(valueSource), value(std::move(text)) {
        this->build();
    }
    explicit systemParameterAck(const apiPacket& received) { this->parse(received); }
    template <typename F> void fields(F& f) {
        f(parameter);
        f(source);
        f(value);
    }
};
using pcktSetSystemParameterAck = systemParameterAck<answerCode(codeSetSystemParameter)>;
using pcktGetSystemParameterAck = systemParameterAck<answerCode(codeGetSystemParameter)>;

struct pcktMakeTelegramAck : packetStructure<pcktMakeTelegramAck, answerCode(codeMakeTelegram)> {
    uint8_t sessionIndex = 0;
    uint8_t formatCode = 0;
    std::string configuration;
    std::string text;
    pcktMakeTelegramAck(uint8_t index, uint8_t code, std::string config, std::string telegram)
        : sessionIndex(index), formatCode(code), configuration(std::move(config)), text(std::move(telegram)) {
        build();
    }
    KV_EXTCTL_READER(pcktMakeTelegramAck)
    template <typename F> void fields(F& f) {
        f(sessionIndex);
        f(formatCode);
        f(configuration);
        f.str16(text);
    }
};

struct pcktGetParamDescriptionAck : packetStructure<pcktGetParamDescriptionAck, answerCode(codeGetParamDescription)> {
    uint8_t tableSelector = 0;
    uint8_t parameterIndex = 0;
    uint8_t parameter = 0;
    std::string valueFormat;
    std::string name;
    pcktGetParamDescriptionAck(uint8_t selector, uint8_t index, uint8_t number, std::string format,
                               std::string title)
        : tableSelector(selector), parameterIndex(index), parameter(number), valueFormat(std::move(format)),
          name(std::move(title)) {
        build();
    }
    KV_EXTCTL_READER(pcktGetParamDescriptionAck)
    template <typename F> void fields(F& f) {
        f(tableSelector);
        f(parameterIndex);
        f(parameter);
        f(valueFormat);
        f(name);
    }
};

#undef KV_EXTCTL_READER

} // namespace extCtl
