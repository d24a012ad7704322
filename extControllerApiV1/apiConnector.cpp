#include "extControllerApiV1/apiConnector.h"

#include "appCore/kvApplication.h"
#include "components/appComponentBase.h"
#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsFactory.h"
#include "formats/formatsHost.h"
#include "hardware/hwBaseStationHardware.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"
#include "utilities/buildInfo.h"
#include "utilities/numericUtils.h"
#include "utilities/textEncodings.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

KV_LOG_GROUP("extapi1", "External api v1 connector app component", 6);

namespace extCtl {

namespace {

constexpr const char* fixedOperativeTime = "SysP - 2";
constexpr const char* fixedGaussKrueger = "tdllsu";
constexpr const char* missingFormat = "-NONE-";
constexpr const char* missingName = "-PARAM-NOT-EXIST-";
constexpr const char* errorPrefix = "ERR: ";
constexpr const char* defaultConfiguration = "default";
constexpr int32_t writeMode = 1;

// The value source byte for a stored source kind.
uint8_t wireSourceOf(envi::valueSource_t kind) {
    switch (kind) {
    case 1:
        return wireSourceKind1;
    case 2:
        return wireSourceKind2;
    case envi::sourceControllerApi:
        return wireSourceController;
    default:
        return wireSourceNone;
    }
}

bool ignoreValue(int, typeParamId_t, const std::string&) {
    return true;
}

bool emptyValue(int, typeParamId_t, std::string& value, envi::valueSource_t&) {
    value.clear();
    return true;
}

} // namespace

apiConnector::apiConnector(comps::appComponentBase& owner, telegramServices_t services)
    : owner_(owner), services_(std::move(services)) {
    buildTables();
}

envi::enviStorage* apiConnector::storageOf(int sourceIndex) const {
    return owner_.getApplication().getEnviStorage(sourceIndex);
}

void apiConnector::buildTables() {
    systemParameters_.push_back(
        {paramSystemTime, "<str> [dd.mm.yyyy hh:mm:ss ±hh:mm]",
         "Системное время: Дата, Время, Часовой пояс (от UTC)",
         [this](int, typeParamId_t, std::string& value, envi::valueSource_t&) {
             value = systemTime_;
             return true;
         },
         [this](int, typeParamId_t, const std::string& value) {
             systemTime_ = value;
             return true;
         }});
    systemParameters_.push_back({paramOperativeTime, "<str> [dd.mm.yyyy hh:mm:ss ±hh:mm]",
                                 "Оперативное время: Дата, Время, Часовой пояс (от UTC)",
                                 [](int, typeParamId_t, std::string& value, envi::valueSource_t&) {
                                     value = fixedOperativeTime;
                                     return true;
                                 },
                                 ignoreValue});

    sessionParameters_.push_back({paramStationLatLon, "<str> [±XXX.XXXXXXX ±YYY.YYYYYYY]",
                                  "Широта, долгота позиции станции (СК42)",
                                  [this](int index, typeParamId_t, std::string& value, envi::valueSource_t&) {
                                      value.clear();
                                      return storageOf(index) != nullptr;
                                  },
                                  ignoreValue});
    sessionParameters_.push_back(
        {paramStationHeight, "<str> [ZZZ.ZZZZZZ]", "Высота (Z) позиции станции", emptyValue, ignoreValue});
    sessionParameters_.push_back({paramStationGaussKrueger, "<str> [XXX.XXX YYY.YYY]",
                                  "Координаты X, Y позиции станции в проекции Гаусса-Крюгера",
                                  [this](int index, typeParamId_t, std::string& value, envi::valueSource_t&) {
                                      if (!storageOf(index))
                                          return false;
                                      value = fixedGaussKrueger;
                                      return true;
                                  },
                                  ignoreValue});
    // The name's first letter is the Latin C, as controllers know it.
    sessionParameters_.push_back(
        {paramSynopticIndex, "<str> [#####]", "C" "иноптический индекс станции",
         [this](int index, typeParamId_t, std::string& value, envi::valueSource_t& source) {
             envi::enviStorage* storage = storageOf(index);
             return storage && storage->synIndex().text().get(value, &source);
         },
         [this](int index, typeParamId_t, const std::string& value) {
             envi::enviStorage* storage = storageOf(index);
             if (!storage)
                 return false;
             storage->synIndex().text().set(value, envi::sourceControllerApi);
             return true;
         }});
    sessionParameters_.push_back(
        {paramSurfaceWeather, "<str> [±TT.T HH.H SS.S DDD.D PPPP.P CCCCC]",
         "Приземные метеоданные T=temp (C), H=humidity(%), S=speed, D=direction, P=pressure, C=clouds code",
         emptyValue, ignoreValue});
}

// ---- The byte path -------------------------------------------------------------

void apiConnector::process(const uint8_t* bytes, size_t count, const send_t& send, const stop_t& stop) {
    if (count > 0 && bytes)
        input_.write(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(std::min<size_t>(count, ringSize)));
    parseInput();
    drain(send, stop);
}

void apiConnector::parseInput() {
    std::vector<uint8_t> frame;
    for (;;) {
        if (input_.available() < headerSize)
            return;
        packetHeader_t header;
        input_.read(&header, headerSize, false);
        if (header.magic != frameMagic || header.length < minFrameLength || header.length > maxIncomingFrameLength) {
            input_.skip(1);
            headerSince_.reset();
            continue;
        }
        if (input_.available() < header.length) {
            const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
            if (!headerSince_) {
                headerSince_ = now;
                return;
            }
            if (now - *headerSince_ < std::chrono::milliseconds(frameBodyWaitMs))
                return;
            // A stray header would hold every later request behind it.
            KVLOGO_W << "Frame header dropped, its body did not come within " << frameBodyWaitMs << " ms: "
                     << header.length << " bytes announced, " << input_.available() << " came";
            input_.skip(1);
            headerSince_.reset();
            continue;
        }
        headerSince_.reset();
        frame.resize(header.length);
        input_.read(frame.data(), header.length, false);
        const uint8_t* payload = frame.data() + headerSize;
        const size_t payloadSize = header.length - headerSize;
        if (apiPacket::checksumOf(header, payload, payloadSize) != header.checksum) {
            // A good frame may start inside the rejected bytes, or wait behind them.
            input_.skip(1);
            continue;
        }
        input_.skip(header.length);
        apiPacket packet(header, payload, payloadSize);
        doProcess(packet);
    }
}

void apiConnector::emit(apiPacket& answer) {
    const std::vector<uint8_t> bytes = answer.frameBytes();
    // Whole frames only: half a frame in the ring would make the peer read
    // the next answer as the rest of this one.
    if (bytes.size() > output_.freeSpace()) {
        ++droppedAnswers_;
        KVLOGO_W << "Answer dropped, the output is full: " << bytes.size() << " bytes, "
                 << output_.available() << " waiting";
        return;
    }
    if (output_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size())) !=
        bytes.size()) {
        ++droppedAnswers_;
        KVLOGO_E << "Answer written short: " << bytes.size() << " bytes";
    }
}

void apiConnector::drain(const send_t& send, const stop_t& stop) {
    std::vector<uint8_t> block;
    while (const uint32_t pending = output_.available()) {
        block.resize(pending);
        const uint32_t n = output_.read(block.data(), pending, false);
        size_t done = 0;
        int failures = 0;
        const int attempts = lineStalled_ ? 1 : sendAttempts;
        while (done < n) {
            const size_t taken = send ? std::min<size_t>(send(block.data() + done, n - done), n - done) : 0;
            done += taken;
            if (done >= n)
                break;
            if (taken > 0) {
                lineStalled_ = false;
                failures = 0;
            } else if (++failures >= attempts) {
                break;
            }
            if (stop && stop())
                break;
            if (taken == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(sendRetryPauseMs));
        }
        if (done < n) {
            // The ring holds whole frames: every frame not sent whole is dropped.
            uint64_t dropped = 0;
            for (size_t at = 0; at + headerSize <= n;) {
                packetHeader_t header;
                std::memcpy(&header, block.data() + at, headerSize);
                at += std::max<size_t>(header.length, headerSize);
                if (at > done)
                    ++dropped;
            }
            droppedAnswers_ += dropped;
            lineStalled_ = true;
            KVLOGO_W << "Cannot send the answers, dropped: " << output_.available() - done << " bytes, " << dropped
                     << " answers (" << droppedAnswers_.load() << " in all)";
            output_.skip(output_.available());
            return;
        }
        lineStalled_ = false;
        output_.skip(n);
    }
}

// ---- Dispatch ------------------------------------------------------------------

template <typename Request>
bool apiConnector::dispatch(apiPacket& packet, bool (apiConnector::*handler)(const Request&)) {
    const Request request(packet);
    return request.valid && (this->*handler)(request);
}

bool apiConnector::doProcess(apiPacket& packet) {
    const uint16_t code = packet.command();
    bool done = false;
    switch (code) {
    case codeGetSoftwareInfo:
        done = dispatch(packet, &apiConnector::cmdGetSoftwareInfo);
        break;
    case codeGetStationConfig:
        done = dispatch(packet, &apiConnector::cmdGetStationConfig);
        break;
    case codeGetSessionState:
        done = dispatch(packet, &apiConnector::cmdGetSessionState);
        break;
    case codeSetSessionParameter:
        done = dispatch(packet, &apiConnector::cmdSetSessionParameter);
        break;
    case codeGetSessionParameter:
        done = dispatch(packet, &apiConnector::cmdGetSessionParameter);
        break;
    case codeSetSystemParameter:
        done = dispatch(packet, &apiConnector::cmdSetSystemParameter);
        break;
    case codeGetSystemParameter:
        done = dispatch(packet, &apiConnector::cmdGetSystemParameter);
        break;
    case codeMakeTelegram:
        done = dispatch(packet, &apiConnector::cmdMakeTelegram);
        break;
    case codeGetParamDescription:
        done = dispatch(packet, &apiConnector::cmdGetParamDescription);
        break;
    default:
        KVLOGO_W << "Unknown packet cmd: (dec)=" << code;
        return false;
    }
    if (!done)
        KVLOGO_W << "Failed while processing packet: (dec)=" << code;
    return done;
}

parameter* apiConnector::findParam(int sourceIndex, typeParamId_t number) {
    auto& table = sourceIndex == -1 ? systemParameters_ : sessionParameters_;
    for (parameter& p : table)
        if (p.number == number)
            return &p;
    KVLOGO_E << "Can not find param in source " << sourceIndex << " by id " << static_cast<int>(number);
    return nullptr;
}

std::string apiConnector::formatIdByCode(uint8_t code) {
    switch (code) {
    case fmtCodeMet11:
        return "met-11";
    case fmtCodeMetAc:
        return "met-ac";
    case fmtCodeMet44:
        return "met-44";
    case fmtCodeMetSn:
        return "met-sn";
    case fmtCodeLayer:
    case fmtCodeLayerAgain:
        return "layer";
    case fmtCodeFm35:
        return "fm-35";
    case fmtCodeGLayer:
        return "glayer";
    case fmtCodeStorm:
        return "storm";
    case fmtCodeBufr:
        return "bufr";
    default:
        return std::string();
    }
}

// ---- Handlers ------------------------------------------------------------------

bool apiConnector::cmdGetSoftwareInfo(const pcktGetSoftwareInfoReq&) {
    pcktGetSoftwareInfoAck answer(static_cast<uint16_t>(kvUtils::softwareVersionMajor()),
                                  static_cast<uint16_t>(kvUtils::softwareVersionMinor()),
                                  static_cast<uint32_t>(kvUtils::softwareVersionBuild()),
                                  "kv " + kvUtils::softwareVersionText());
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdGetStationConfig(const pcktGetStationConfigReq&) {
    kvApp::kvApplication& app = owner_.getApplication();
    uint32_t status = 0;
    const size_t sets = std::min<size_t>(app.hardwareCount(), reportedHardwareSets);
    for (size_t i = 0; i < sets; ++i) {
        const auto set = app.getHardwareWeak(i).lock();
        if (!set)
            continue;
        status |= 1u << (firstPresentBit + i);
        if (set->isOnline())
            status |= 1u << i;
    }
    pcktGetStationConfigAck answer(static_cast<uint8_t>(app.sessionsCount()), static_cast<uint8_t>(status),
                                   systemParameterCount);
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdGetSessionState(const pcktGetSessionStateReq& request) {
    int32_t value = 0;
    std::string text;
    const auto session = owner_.getApplication().getSession(request.sessionIndex);
    if (!session) {
        text = "invalid_session";
        KVLOGO_W << "invalid session requested: idx=" << static_cast<int>(request.sessionIndex);
    } else if (const auto states = session->getStateController()) {
        value = static_cast<int32_t>(states->stateFlags(std::string()));
        text = states->currentStateId();
    } else {
        value = 255;
        text = "invalid_session_manager";
    }
    pcktGetSessionStateAck answer(request.sessionIndex, value, sessionParameterCount, text);
    emit(*answer.packet);
    return true;
}

bool apiConnector::readValue(parameter& param, int sourceIndex, std::string& value, uint8_t& wireSource) {
    value.clear();
    envi::valueSource_t kind = envi::sourceNone;
    if (!param.getter || !param.getter(sourceIndex, param.number, value, kind)) {
        KVLOGO_E << "Can not get parameter value, param id = " << static_cast<int>(param.number);
        return false;
    }
    wireSource = wireSourceOf(kind);
    return true;
}

bool apiConnector::setValue(int sourceIndex, typeParamId_t number, const std::string& value, std::string& readBack,
                            uint8_t& wireSource) {
    parameter* param = findParam(sourceIndex, number);
    if (!param)
        return false;
    if (!param->setter || !param->setter(sourceIndex, number, value))
        KVLOGO_W << "Can not set parameter value, param id = " << static_cast<int>(number) << ", value = " << value;
    return readValue(*param, sourceIndex, readBack, wireSource);
}

bool apiConnector::cmdGetSessionParameter(const pcktGetSessionParameterReq& request) {
    parameter* param = findParam(request.sessionIndex, request.parameter);
    std::string value;
    uint8_t source = wireSourceNone;
    if (!param || !readValue(*param, request.sessionIndex, value, source))
        return false;
    pcktGetSessionParameterAck answer(request.sessionIndex, request.parameter, source, value);
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdGetSystemParameter(const pcktGetSystemParameterReq& request) {
    parameter* param = findParam(-1, request.parameter);
    std::string value;
    uint8_t source = wireSourceNone;
    if (!param || !readValue(*param, -1, value, source))
        return false;
    pcktGetSystemParameterAck answer(request.parameter, source, value);
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdSetSessionParameter(const pcktSetSessionParameterReq& request) {
    std::string value;
    uint8_t source = wireSourceNone;
    if (!setValue(request.sessionIndex, request.parameter, request.value, value, source))
        return false;
    pcktSetSessionParameterAck answer(request.sessionIndex, request.parameter, source, value);
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdSetSystemParameter(const pcktSetSystemParameterReq& request) {
    std::string value;
    uint8_t source = wireSourceNone;
    if (!setValue(-1, request.parameter, request.value, value, source))
        return false;
    pcktSetSystemParameterAck answer(request.parameter, source, value);
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdGetParamDescription(const pcktGetParamDescriptionReq& request) {
    if (request.parameterIndex >= sessionParameterCount) {
        KVLOGO_W << "invalid param index requested: idx=" << static_cast<int>(request.parameterIndex);
        return false;
    }
    const bool sessionTable = request.tableSelector < owner_.getApplication().sessionsCount();
    const auto& table = sessionTable ? sessionParameters_ : systemParameters_;
    uint8_t number = 0;
    std::string format = missingFormat;
    std::string name = missingName;
    if (request.parameterIndex < table.size()) {
        const parameter& p = table[request.parameterIndex];
        number = p.number;
        format = p.valueFormat;
        name = p.name;
    }
    pcktGetParamDescriptionAck answer(request.tableSelector, request.parameterIndex, number, format, name);
    emit(*answer.packet);
    return true;
}

bool apiConnector::cmdMakeTelegram(const pcktMakeTelegramReq& request) {
    const std::string text = makeTelegram(request.sessionIndex, request.formatCode, request.configuration);
    pcktMakeTelegramAck answer(request.sessionIndex, request.formatCode, request.configuration, text);
    emit(*answer.packet);
    return true;
}

std::string apiConnector::makeTelegram(uint8_t sessionIndex, uint8_t formatCode, const std::string& configuration) {
    kvApp::kvApplication& app = owner_.getApplication();
    const auto session = app.getSession(sessionIndex);
    if (!session) {
        const std::string text =
            errorPrefix + std::string("invalid session requested: idx=") + std::to_string(sessionIndex);
        KVLOGO_W << text;
        return text;
    }
    const std::string formatId = formatIdByCode(formatCode);
    if (formatId.empty()) {
        const std::string text =
            errorPrefix + std::string("Empty format id (wrong code?): code=") + std::to_string(formatCode);
        KVLOGO_W << text;
        return text;
    }
    const auto host = services_.formats ? services_.formats->host() : nullptr;
    const std::unique_ptr<formats::formatBase> format = host ? host->registry().makeFormat(formatId) : nullptr;
    if (!format) {
        const std::string text = errorPrefix + std::string("NULL format (wrong fmt id?): fmtId=") + formatId;
        KVLOGO_W << text;
        return text;
    }

    const auto source = meteoSession::sourceOfSession(session);
    const auto telemetry = session->getTelemetryData();
    auto contextFor = [&](const std::string& configId) {
        return std::make_unique<formats::fmtIOContext_t>(source, telemetry, writeMode, format.get(), app.formatIO(), configId);
    };
    auto context = contextFor(configuration);
    if (!context->isConfigured()) {
        KVLOGO_W << "Config ID not found: [" << configuration << "], searching by name...";
        const auto& configurations = host->configurations();
        const int32_t count = configurations ? configurations->getCount(formatId) : 0;
        bool found = false;
        for (int32_t i = 0; i < count && !found; ++i) {
            const std::string name = configurations->getName(formatId, i);
            if (name.empty() || name.find(configuration) == std::string::npos)
                continue;
            context = contextFor(configurations->getId(formatId, i));
            found = context->isConfigured();
        }
        if (!found) {
            KVLOGO_W << "Search config fail: [" << configuration << "], applying default config...";
            context = contextFor(defaultConfiguration);
        }
    }
    if (!context->isConfigured()) {
        const std::string text =
            errorPrefix + std::string("format configuration not found: [") + formatId + "], default config not set";
        KVLOGO_E << text;
        return text;
    }

    context->setNonInteractive(true);
    const std::string coderId = services_.encodingName ? services_.encodingName() : std::string("utf8");
    const enc::encoding_t* coder = enc::encoding_t::getCoder(coderId);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (format->saveToStream(out, *context, coder))
        return out.str();
    return errorPrefix + std::string("make format error. \r\nMessage: ") + app.translate(context->getError());
}

} // namespace extCtl
