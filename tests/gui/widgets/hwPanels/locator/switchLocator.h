#pragma once
// A locator for the fragments' tests: control values kept by kind, each
// invalid until the test sets it, and every write recorded. The window start
// reads back as a whole number of microseconds, as a locator reports it.
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace kvTest {

class switchLocator : public hardware::hwLocatorBase {
public:
    switchLocator() : hwLocatorBase("loc0", {}) {}

    vU64 getSwitch(unsigned kind) const override {
        const auto it = values.find(kind);
        if (it == values.end())
            return {};
        if (kind == hardware::swWindowStart)
            return {bits(std::trunc(number(it->second))), true};
        return {it->second, true};
    }
    bool setSwitch(unsigned kind, uint64_t value) override {
        writes.emplace_back(kind, value);
        if (accepting)
            values[kind] = value;
        return accepting;
    }

    static uint64_t bits(double value) {
        uint64_t out = 0;
        std::memcpy(&out, &value, sizeof out);
        return out;
    }
    static double number(uint64_t value) {
        double out = 0;
        std::memcpy(&out, &value, sizeof out);
        return out;
    }

    std::map<unsigned, uint64_t> values;
    std::vector<std::pair<unsigned, uint64_t>> writes;
    // A locator without the parameter ignores the write.
    bool accepting = true;
};

} // namespace kvTest
