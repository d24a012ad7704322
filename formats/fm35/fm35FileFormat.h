#pragma once
// FM 35 TEMP (and the headings of TEMP MOBIL, SHIP and DROP): the upper-air
// report of a sounding as a text telegram, parts AA and CC (standard
// surfaces, tropopauses, maximum winds below and above 100 hPa) and BB and
// DD (significant levels, wind levels, sonde and cloud groups), each framed
// by the configuration's header and tail texts. Export only.
//
// Times are UTC whatever the tables' time zone: the synoptic hour of the
// launch in YYGG, the launch time in 8GGgg.
#include "formats/formatBase.h"
#include "formats/telegramTextWriter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace meteoSession {
class tableLock;
}

namespace formats {

struct fmtPreparedLevel_t;
class fmtMaxWindList_t;
namespace tae3 {
class tae3Table;
}

class fm35FileFormat : public formatBase {
public:
    static constexpr const char* className = "formats::fm35FileFormat";

    // Message variants ("tempType"; -1: the session's "station.type").
    enum tempType_t : int32_t { tempLand = 0, tempMobil = 1, tempShip = 2, tempDrop = 3 };

    fm35FileFormat();
    ~fm35FileFormat() override;

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // Holds the telemetry's reader lock throughout. False, with an error and
    // nothing written, when the table has no levels or no standard surface
    // from 1000 to 100 hPa was reached.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
    // "fm-35.maxw.maxpc" and "consts.0-02-011fm" of the session.
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;

private:
    using link_t = telegramGroupLink_t;

    bool writeMessage();
    void writeHeaderTail(const char* key, const char* caption, const char* description);
    // Tag, call sign, day and hour with the fifth character; the station or
    // position groups unless asked to stop after the day-hour group.
    void writeIdentification(const std::string& letters, bool withPlace, const std::string& fifth,
                             const std::string& fifthDescription, double fifthValue, int32_t fifthDecimals,
                             bool stationGroups);
    void writeStationGroups();
    std::string partTag(const std::string& letters) const;
    std::string callSign();
    std::string completionCharacter() const;

    bool writePartA();
    bool writePartB();
    bool writePartC();
    bool writePartD();
    void writeTropopauses(bool upper);
    void writeMaxWinds(const fmtMaxWindList_t* list, bool upper);
    // The TTTDD group of a level, solidi where a value is missing.
    void writeLevelTemperature(const fmtPreparedLevel_t& level, const link_t& link);
    // The significant temperature and humidity levels of part BB (upper false) or DD.
    void writeSignificantLevels(bool upper);
    void writeWindLevels(bool upper);

    // Group encoders.
    void writeTemperature(double t, const link_t& link = {});
    void writeDewPointDepression(double depression, bool valid);
    void writeWind(double direction, double speed, bool next, const link_t& link = {});
    void writeIsobarHeight(const std::string& codeDigits, const fmtPreparedLevel_t& level);
    void writeIsobarBlock(const std::string& codeDigits, const fmtPreparedLevel_t& level);
    void writeSurfaceBlock(const std::string& codeDigits, double pressure, double temperature,
                           double depression, double direction, double speed, double humidity);
    void writePosition();

    int64_t sessionInteger(const char* key, int64_t fallback) const;

    // State of one write.
    std::shared_ptr<kvOptions::optionsInterface> sessionOptions_;
    int32_t lastIsobarIndex_ = 0;
    std::iostream* stream_ = nullptr;
    fmtIOContext_t* context_ = nullptr;
    std::unique_ptr<tae3::tae3Table> table_;
    int32_t tempType_ = 0;
    std::string callSignText_; // kept for the object's later writes
    std::unique_ptr<telegramTextWriter> writer_;
    bool dataAbove100_ = false;
};

} // namespace formats
