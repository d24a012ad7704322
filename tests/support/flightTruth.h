#pragma once
// The truth file of a sondesim flight (one CSV line per packet sent) and the
// comparison of a session's records with it: each record with the sonde time
// of a sent packet must carry that packet's values at the sonde's resolution.
#include "dataContainers/telemetryDataClass.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvTest {

struct flightTruth_t {
    struct packet_t {
        double sentAt = 0; // s from the first sample
        double temperature = 0;
        double pressure = 0;
        double x = 0, y = 0, z = 0;
    };
    std::map<int64_t, packet_t> bySondeTime; // ms of the day
    std::vector<double> sentTimes;
    // The model's atmosphere along the ascent, height rising.
    struct level_t {
        double height = 0; // geopotential m
        double pressure = 0;
        double temperature = 0;
    };
    std::vector<level_t> ascent;
};

inline flightTruth_t readFlightTruth(const std::string& path) {
    flightTruth_t truth;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    {
        std::istringstream s(line);
        for (std::string c; std::getline(s, c, ',');)
            names.push_back(c);
    }
    const auto column = [&](const char* name) {
        return size_t(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const size_t ref = column("refTime_s"), t = column("temp_C"), p = column("pressure_hPa"),
                 x = column("posX_m"), y = column("posY_m"), z = column("posZ_m"), ts = column("t_s"),
                 mh = column("model_heightGeopotential_m"), mp = column("model_pressure_hPa"),
                 mt = column("model_temperature_C");
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::istringstream s(line);
        for (std::string c; std::getline(s, c, ',');)
            v.push_back(kvUtils::parseDouble(c).value_or(NAN));
        if (v.size() <= std::max({ref, t, p, x, y, z, ts, mh, mp, mt}))
            continue;
        if (truth.ascent.empty() || v[mh] > truth.ascent.back().height + 0.5)
            truth.ascent.push_back({v[mh], v[mp], v[mt]});
        truth.bySondeTime[std::llround(v[ref] * 1000)] = {v[ts], v[t], v[p], v[x], v[y], v[z]};
        truth.sentTimes.push_back(v[ts]);
    }
    return truth;
}

struct truthMatch_t {
    size_t records = 0;
    size_t matched = 0;
    double lastSentAt = 0; // of the last matched packet
    double fifoMax = 0;
};

// Expects every matched record to hold its packet's values.
inline truthMatch_t matchFlightTruth(const meteoSession::telemetryDataClass& table, const flightTruth_t& truth) {
    truthMatch_t m;
    m.records = table.recordCount();
    for (int32_t i = 0; i < int32_t(m.records); ++i) {
        meteoSession::telemetryDataClass::record_t r;
        r.clear();
        if (!table.getRecord(r, i, meteoSession::noLockHeld))
            continue;
        if (r.fifoLoadValid)
            m.fifoMax = std::max(m.fifoMax, r.fifoLoad);
        if (!r.referenceTimeValid)
            continue;
        const auto it = truth.bySondeTime.find(std::llround(std::fmod(r.referenceTime, 86400.0) * 1000));
        if (it == truth.bySondeTime.end())
            continue;
        const auto& t = it->second;
        ++m.matched;
        m.lastSentAt = std::max(m.lastSentAt, t.sentAt);
        EXPECT_NEAR(r.humiTemp.temperatureNoRadCorr, t.temperature, 0.0051) << "record " << i;
        if (r.pressureMeasuredValid) {
            EXPECT_NEAR(r.pressureMeasured, t.pressure, 0.051) << "record " << i;
        }
        if (r.coord.ecefValid) {
            EXPECT_NEAR(r.coord.ecef.x, t.x, 0.0051) << "record " << i;
            EXPECT_NEAR(r.coord.ecef.y, t.y, 0.0051) << "record " << i;
            EXPECT_NEAR(r.coord.ecef.z, t.z, 0.0051) << "record " << i;
        }
    }
    return m;
}

// The ascent's value at x by linear interpolation between the levels, x
// taken from one field (heights rise, pressures fall).
inline double alongAscent(const flightTruth_t& truth, double x, double flightTruth_t::level_t::*from,
                          double flightTruth_t::level_t::*to, bool logarithmic = false) {
    const auto& a = truth.ascent;
    const auto key = [&](const flightTruth_t::level_t& l) { return logarithmic ? std::log(l.*from) : l.*from; };
    const double k = logarithmic ? std::log(x) : x;
    for (size_t i = 1; i < a.size(); ++i) {
        const double k0 = key(a[i - 1]), k1 = key(a[i]);
        if ((k0 <= k && k <= k1) || (k1 <= k && k <= k0))
            return k1 == k0 ? a[i].*to : a[i - 1].*to + (a[i].*to - a[i - 1].*to) * (k - k0) / (k1 - k0);
    }
    return NAN;
}

// Packets sent up to and including a time.
inline size_t packetsSentUntil(const flightTruth_t& truth, double sentAt) {
    return size_t(std::count_if(truth.sentTimes.begin(), truth.sentTimes.end(),
                                [&](double t) { return t <= sentAt + 1e-6; }));
}

} // namespace kvTest
