#pragma once
// A serial device of the system offered as a serial-port endpoint: the
// operator adds it to the component table, picks the device in its options
// and chooses it as a station's "Communication endpoint". No thread of its
// own: the holder reads and writes on its own thread.
#include "comPort/comport.h"
#include "components/appComponentBase.h"
#include "utilities/translationMarks.h"

namespace comps {

class systemCPort : public appComponentBase, public cport::comPortInterface {
public:
    static constexpr const char* trContext = "comps::systemCPort";
    static constexpr const char* pathKey = "path";

    explicit systemCPort(kvApp::kvApplication& application);
    ~systemCPort() override;

    static const componentDescription& description();
    componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override;

    size_t deviceWrite(const uint8_t*, size_t) override { return 0; }
    size_t write(const uint8_t* data, size_t length) override { return port_.write(data, length); }
    size_t read(uint8_t* buffer, size_t maxLength) override { return port_.read(buffer, maxLength); }
    size_t deviceRead(uint8_t*, size_t) override { return 0; }
    bool setConfig(const cport::cpConfiguration& configuration) override { return port_.setConfig(configuration); }
    size_t deviceDeliver(const uint8_t*, size_t) override { return 0; }
    std::shared_ptr<cport::comportHandle> acquire(const dt::trString& owner, dt::trString* error) override;
    bool isOpen() override { return port_.isOpen(); }
    // Closes the port and forgets the holder, whose next acquire opens the
    // device then chosen.
    void release() override;
    dt::trString title() const override { return KV_TR("comps::systemCPort", "System serial port"); }

private:
    cport::handleSlot slot_;
    cport::comport port_;
};

} // namespace comps
