#pragma once
// The application component "External control API v1": serves the controller
// API v1 on one serial-port endpoint named in its options. Its worker finds
// and acquires the endpoint, applies the line parameters, feeds the received
// bytes to its command processor and writes the answers back; a missing or
// refused endpoint is told to the operator once per failure streak.
#include "components/appComponentBase.h"
#include "extControllerApiV1/apiConnector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace cport {
class comPortInterface;
class comportHandle;
} // namespace cport
namespace formats {
class formatsHostKeeper;
}

namespace extCtl {

class controllerApiV1Comp : public comps::appComponentBase {
public:
    static constexpr const char* trContext = "extCtl::controllerApiV1Comp";
    static constexpr const char* typeId = "comp.extCtlApi1";
    static constexpr const char* connectionKey = "connection";
    static constexpr const char* baudKey = "baud";
    static constexpr const char* dataBitsKey = "dbits";
    static constexpr const char* stopBitsKey = "sbits";
    static constexpr const char* parityKey = "parity";
    static constexpr const char* encodingKey = "encoding";
    static constexpr const char* noEndpoint = "-none-";
    static constexpr int64_t defaultBaud = 115200;
    static constexpr uint32_t readBlock = 1024;

    // formats: where telegrams are made (may be null: no format is known).
    controllerApiV1Comp(kvApp::kvApplication& application, std::shared_ptr<formats::formatsHostKeeper> formats);
    // Stops and joins the worker, then the command processor goes.
    ~controllerApiV1Comp() override;

    static std::shared_ptr<comps::appComponentBase> create(kvApp::kvApplication& application,
                                                           std::shared_ptr<formats::formatsHostKeeper> formats);
    static const comps::componentDescription& description();
    comps::componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override;

    // The coder id for telegrams; "utf8" until set.
    std::string getEncodingName() const;
    // One read from the endpoint and its processing; the number of bytes read.
    size_t processingInput(const std::shared_ptr<cport::comPortInterface>& endpoint);
    // Answers the controller did not take, or that found no room, since the start.
    uint64_t droppedAnswers() const;

    void fillComPortChoices(std::vector<std::pair<std::string, std::string>>& choices) const;
    void fillEncodingChoices(std::vector<std::pair<std::string, std::string>>& choices) const;

private:
    void workerProc();
    void connect(std::shared_ptr<cport::comportHandle>& handle, std::weak_ptr<cport::comPortInterface>& endpoint,
                 bool& notify);
    void serveEndpoint(const std::weak_ptr<cport::comPortInterface>& endpoint);
    void notifyFailure(const std::string& text, const std::string& argument);

    std::atomic<bool> reconnect_{true};
    std::atomic<bool> stop_{false};
    std::atomic<bool> portSetup_{true};
    std::thread worker_;
    std::unique_ptr<apiConnector> connector_;
    std::atomic<uint32_t> waitMs_{10};
};

} // namespace extCtl
