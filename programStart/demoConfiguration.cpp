#include "programStart/demoConfiguration.h"

#include "appCore/configurationFile.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace programStart {

bool readModelStation(const std::string& truthPath, std::map<std::string, double>& out) {
    std::ifstream in(truthPath);
    std::string header, first;
    if (!std::getline(in, header) || !std::getline(in, first))
        return false;
    std::vector<std::string> names, values;
    for (auto* list : {&names, &values}) {
        std::istringstream s(list == &names ? header : first);
        for (std::string cell; std::getline(s, cell, ',');)
            list->push_back(cell);
    }
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (auto v = kvUtils::parseDouble(values[i]))
            out[names[i]] = *v;
    return out.count("model_lat_deg") && out.count("model_lon_deg") && out.count("model_heightEllipsoid_m") &&
           out.count("model_pressure_hPa");
}

namespace {

void storeSetAndSession(kvOptions::kvOptionsHolder& o, const std::map<std::string, double>& model,
                        const std::string& n) {
    const std::string hw = "hw" + n;
    const std::string ms = "msess" + n + ".";
    o.setString(hw + ".tunertype", "ostra-sb-eth", false);
    o.setString(hw + ".tuneruid", "", false);
    o.setBool(hw + ".logging.use", false, false);
    o.setString(ms + "hardware", hw, false);
    o.setLLong(ms + "tunerchannel", 0);
    o.setString(ms + "decoder", "decTypeS7", false);
    storeDemoSessionValues(o, model, ms);
    // Archived at the end under the flight's time: the native file, the raw dump, TEMP and BUFR.
    const std::vector<std::string> formats = {"zoro", "raw.txt", "fm-35", "bufr"};
    o.setLLong(ms + "arch.rows", int64_t(formats.size()));
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string row = ms + "arch.cv." + kvUtils::integerText(i) + ".";
        o.setString(row + "fmtid", formats[i], false);
        o.setString(row + "fmtcfg", "default", false);
        // Sessions after the first archive under their number too.
        const std::string tail = n == "0" ? "" : "_" + n;
        o.setString(row + "mask", "%ftime.yyyy%%ftime.mm%%ftime.dd%_%ftime.hr%%ftime.min%" + tail + ".%fmt.ext%",
                    false);
    }
}

} // namespace

void storeDemoSessionValues(kvOptions::kvOptionsHolder& o, const std::map<std::string, double>& model,
                            const std::string& prefix) {
    // The station's position is a WGS-84 one, as the program stores it from a
    // sonde; the heights of the launch pad and of the surface observation are
    // above sea level, which the ellipsoid's is not where the geoid rises.
    const double ellipsoid = model.at("model_heightEllipsoid_m");
    const double seaLevel =
        model.count("model_heightGeometric_m") ? model.at("model_heightGeometric_m") : ellipsoid;
    const std::map<std::string, double> values = {
        {"station.pos.lat", model.at("model_lat_deg")},
        {"station.pos.lon", model.at("model_lon_deg")},
        {"station.pos.alt", ellipsoid},
        {"station.launchpad.height", seaLevel},
        {"surface.height", seaLevel},
        {"surface.pressure", model.at("model_pressure_hPa")},
        {"surface.temp", model.count("model_temperature_C") ? model.at("model_temperature_C") : 15.0},
        {"surface.humidity", model.count("model_humidity_pct") ? model.at("model_humidity_pct") : 50.0},
        {"surface.wind.speed", 2.0},
        {"surface.wind.dir", 270.0},
    };
    for (const auto& [key, value] : values)
        o.setDouble(prefix + key, value, false);
    o.setString(prefix + "station.synindex", "27612", false);
    o.setBool(prefix + "prepare.errlim.use", false, false);
    o.setLLong(prefix + "fly.end.autocm", 1);  // by the beginning of the fall
    o.setLLong(prefix + "fly.end.actions", 0); // switch by itself
}

void storeDemoConfiguration(kvOptions::kvOptionsHolder& o, const std::map<std::string, double>& model,
                            const std::string& archivePath, int sets) {
    o.setLLong("app.hardwares", sets);
    o.setLLong("app.meteosessions", sets);
    o.setString("app.arch.path", archivePath, false);
    o.setBool("fmtc.zoro.default.configured", true, false);
    for (int i = 0; i < sets; ++i)
        storeSetAndSession(o, model, kvUtils::integerText(i));
}

bool writeDemoConfiguration(const std::string& appId, const std::string& truthPath, const std::string& archivePath,
                            int sets) {
    std::map<std::string, double> model;
    if (!readModelStation(truthPath, model))
        return false;
    kvOptions::kvOptionsHolder stored("app");
    storeDemoConfiguration(stored, model, archivePath, sets);
    return kvApp::saveConfiguration(&stored, appId);
}

} // namespace programStart
