#pragma once
// A connection stand-in for the parameter set's tests: it records the
// requests it is given (with their reply functions) instead of sending them,
// so a test answers, times out or cancels each one itself.
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/locatorConnectionBase.h"
#include "locatorControlProtocol/lcp/proto/packet.h"

#include <memory>
#include <string>
#include <vector>

namespace lcpTest {

struct sentRequest {
    uint16_t code = 0;
    uint16_t id = 0;
    bytes_t payload;
    lcp::replyFunction_t reply;
    bool done = false;
};

struct trapCall {
    std::string name;
    bytes_t bytes;
    lcp::cfgType_t cfgType;
};

class fakeConnection : public lcp::locatorConnectionBase {
public:
    fakeConnection() : params(this) {}

    bool isReady() override { return ready; }
    bool sendRequest(lcp::packet& request, lcp::replyFunction_t reply, uint32_t) override {
        if (!takes && !registersRefused)
            return false; // as a connection without a transport: never answered
        request.setRequestId(nextId++);
        request.seal();
        sent.push_back({request.getCommand(), request.getRequestId(), payloadOf(request), std::move(reply)});
        // As the station connection whose send queue is full: the request is
        // registered and answered later by its time-out or cancellation.
        return takes;
    }
    bool storeDataRow(lcp::dataRow_t&& value) override {
        row = std::move(value);
        hasRow = true;
        return true;
    }
    // As the station connection reads its rows.
    bool readDataRows(uint32_t which, size_t first, size_t count, std::vector<uint32_t>* out) override {
        if (!hasRow || which != row.row || first >= row.items.size())
            return false;
        out->clear();
        for (size_t i = first; i < first + std::min(count, row.items.size() - first); ++i) {
            lcp::parameterDescription found;
            if (params.findDescriptionByName(found, static_cast<lcp::cfgType_t>(which), row.items[i].first))
                out->push_back(uint32_t(found.getId()) | (uint32_t(row.items[i].second) << 16));
        }
        return true;
    }
    void invokeParametersTrap(const lcp::transValue& value, const lcp::parameterDescription& description,
                              lcp::cfgType_t cfgType) override {
        traps.push_back({description.getName(), value.data(), cfgType});
    }
    lcp::connParameters* getConnParameters() override { return &params; }

    // Requests of a code not answered yet.
    std::vector<size_t> open(uint16_t code) const {
        std::vector<size_t> result;
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].code == code && !sent[i].done)
                result.push_back(i);
        return result;
    }
    size_t count(uint16_t code) const {
        size_t n = 0;
        for (const auto& s : sent)
            n += s.code == code;
        return n;
    }
    void answer(size_t index, uint16_t code, const bytes_t& payload) {
        lcp::packet reply = received(code, payload, sent[index].id);
        finish(index, reply, lcp::received);
    }
    void expire(size_t index) {
        lcp::packet none;
        finish(index, none, lcp::timeout);
    }
    void cancel(size_t index) {
        lcp::packet none;
        finish(index, none, lcp::cancelled);
    }

    bool ready = true;
    bool takes = true;
    // A request not taken is still kept for the test to time out or cancel.
    bool registersRefused = false;
    lcp::connParameters params;
    std::vector<sentRequest> sent;
    std::vector<trapCall> traps;
    lcp::dataRow_t row;
    bool hasRow = false;

private:
    void finish(size_t index, lcp::packet& reply, lcp::requestResult_t result) {
        sent[index].done = true;
        auto function = sent[index].reply; // the reply may send more (and grow `sent`)
        function(reply, result);
    }

    uint16_t nextId = 5;
};

} // namespace lcpTest
