#pragma once
// A session set up for a flight of the sonde simulator's model and fed with
// it as the decoder delivers it, one record a second.
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsLinkedCollection.h"
#include "tools/sondesim/flightModel.h"
#include "utilities/telemetryRecord.h"

#include <cmath>
#include <map>
#include <string>

namespace kvTest {

// The station at lat, lon and height (m above sea level) with the surface as
// the model's sample on the pad gives it, a light wind, and the synoptic
// index; no error limits at preparation, and the flight ends by itself at the
// beginning of its fall.
inline void setModelStation(kvOptions::kvOptionsLinkedCollection& options, double lat, double lon,
                            double height, const sondeSim::flightSample_t& pad, const std::string& synIndex) {
    const std::map<std::string, double> values = {
        {"station.pos.lat", lat},
        {"station.pos.lon", lon},
        {"station.pos.alt", pad.heightEllipsoid},
        {"station.launchpad.height", height},
        {"surface.height", height},
        {"surface.pressure", pad.air.pressureHpa},
        {"surface.temp", pad.air.temperatureC},
        {"surface.humidity", pad.air.humidityPct},
        {"surface.wind.speed", 2.0},
        {"surface.wind.dir", 250.0},
    };
    for (const auto& [key, value] : values)
        options.setDouble(key, value, false);
    options.setString("station.synindex", synIndex, false);
    options.setBool("prepare.errlim.use", false, false);
    options.setLLong("fly.end.autocm", 1);  // by the beginning of the fall
    options.setLLong("fly.end.actions", 0); // switch by itself
}

// The model's sample as the decoder delivers it, the flight having started at
// startTime (s since 1970) and the sample t seconds later.
inline kvBaseTypes::zmTelemetryRecordStruct decodedSample(const sondeSim::flightSample_t& f, double startTime,
                                                          double t) {
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    r.coord.ecef = f.ecef;
    r.coord.ecefValid = true;
    r.referenceTime = std::fmod(startTime + t, 86400.0); // the sonde's clock: the time of day
    r.referenceTimeValid = true;
    r.humiTemp.temperatureNoRadCorr = f.air.temperatureC;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.humiTemp.humidity = f.air.humidityPct;
    r.humiTemp.humidityValid = true;
    r.pressureMeasured = f.air.pressureHpa;
    r.pressureMeasuredValid = true;
    return r;
}

} // namespace kvTest
