#include "hardware/hwComponents/hwComponentComport.h"

#include "hardware/hwComponents/hwComponentTypes.h"
#include "options/msClock.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <limits>

namespace hardware {

namespace {

// The ring buffer counts in 32 bits; a longer request takes what one call can.
uint32_t clampLength(size_t length) {
    return uint32_t(std::min<size_t>(length, std::numeric_limits<uint32_t>::max()));
}

// The bytes of one poll interval into the history; the new total kept.
void sample(const kvUtils::ringBuffer& buffer, uint64_t& seen, hwStatusHistory& history) {
    const uint64_t total = buffer.totalWritten();
    history.append({double(total - seen), uint64_t(kvOptions::currentTimeMs())});
    seen = total;
}

} // namespace

hwComponentComport::hwComponentComport(std::weak_ptr<zmBaseStationHardware> hardware, std::string name)
    : hwComponentBase(std::move(hardware), std::move(name), componentTypeSerialPort) {}

hwComponentComport::~hwComponentComport() {
    // A holder that outlives the port must not reach it any more.
    slot_.detach();
}

dt::trString hwComponentComport::getDescription() const {
    return KV_TR("hardware::hwComponentComport", "Embedded serial port");
}

std::string hwComponentComport::getClassName() const {
    return componentTypeSerialPort;
}

bool hwComponentComport::getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points,
                                        size_t maxPoints, int index) {
    item.unit = KV_TR("hardware::hwComponentComport", "Bytes");
    if (index != 0 && index != 1)
        return false;
    const bool transmit = index == 0;
    item.caption = dt::trString(transmit ? KV_TRANSLATE_NOOP("hardware::hwComponentComport", "Transmit bytes")
                                         : KV_TRANSLATE_NOOP("hardware::hwComponentComport", "Receive bytes"),
                                trContext);
    // Whole bytes: the counter and the bytes of each poll interval.
    item.decimals = 0;
    item.value = double((transmit ? txBuffer_ : rxBuffer_).totalWritten());
    (transmit ? txHistory_ : rxHistory_).fill(item, points, maxPoints);
    return true;
}

void hwComponentComport::pollStatus() {
    sample(txBuffer_, txTotalSeen_, txHistory_);
    sample(rxBuffer_, rxTotalSeen_, rxHistory_);
}

size_t hwComponentComport::deviceWrite(const uint8_t* data, size_t length) {
    if (!data || length == 0)
        return 0;
    const uint32_t taken = rxBuffer_.write(reinterpret_cast<const char*>(data), clampLength(length));
    if (taken > 0)
        onRxData();
    return taken;
}

size_t hwComponentComport::write(const uint8_t* data, size_t length) {
    const uint32_t taken =
        data && length > 0 ? txBuffer_.write(reinterpret_cast<const char*>(data), clampLength(length)) : 0;
    if (taken == 0 && length != 0)
        return 0;
    onTxData();
    return taken;
}

size_t hwComponentComport::read(uint8_t* buffer, size_t maxLength) {
    if (!buffer)
        return 0;
    return rxBuffer_.read(buffer, clampLength(maxLength));
}

size_t hwComponentComport::deviceRead(uint8_t* buffer, size_t maxLength) {
    if (!buffer)
        return txBuffer_.available();
    return txBuffer_.read(buffer, clampLength(maxLength));
}

size_t hwComponentComport::deviceDeliver(const uint8_t* data, size_t length) {
    return isOpen() ? deviceWrite(data, length) : 0;
}

std::shared_ptr<cport::comportHandle> hwComponentComport::acquire(const dt::trString& owner,
                                                                  dt::trString* error) {
    return slot_.take(this, owner, error, [](dt::trString*) { return true; });
}

void hwComponentComport::release() {
    slot_.drop([] {});
}

} // namespace hardware
