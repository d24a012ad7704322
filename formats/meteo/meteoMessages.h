#pragma once
// The meteo messages: one line of groups ("- " between them) built on the
// meteo calculator: meteo-44 (layer means up to 24..64 km), meteo-actual
// (values at 24 heights from 4 m to 28 km, with the station's Gauss-Krüger
// coordinates) and meteo-sound (the ground layer up to 1100 m). They share
// the configuration options, the per-session opening word and the writer's
// frame in meteoMessageFormat; the meteo-average message (meteoAverage.h)
// adds the extrapolation from earlier flights.
#include "formats/meteo/meteoCalculator.h"
#include "formats/nationalTelegram.h"
#include "formats/telegramTextWriter.h"

#include <cstddef>
#include <memory>
#include <string>

namespace formats {

namespace meteo {

// The options every meteo message configuration has ("name", "exportable",
// "statnum", "ref.height", "time.src") on the page and group given.
void meteoFormatCommonConfigs(kvOptions::kvOptDescriptors& set, const std::string& page,
                              const std::string& group);

// What one meteo message is made of.
struct meteoMessageTraits_t {
    const char* className;
    const char* title;       // level-0 description of the message
    const char* partHeader;  // level-1 description before the opening word
    const char* wordPage;    // page of the per-session opening word
    const char* wordKey;     // its key
    const char* wordDefault; // its declared default
    const char* literalWord; // used when no options collection has the key
    const double* heights;
    size_t heightCount;
    meteoCalcKind_t kind;
};

class meteoMessageFormat : public nationalTelegram {
public:
    explicit meteoMessageFormat(const meteoMessageTraits_t& traits)
        : nationalTelegram(traits.className, ""), traits_(traits) {}

    // Holds the telemetry's reader lock throughout. False, with nothing
    // written, when the calculator has no data.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;

protected:
    using link_t = telegramGroupLink_t;
    static constexpr int32_t noValue = telegramTextWriter::noValue;

    // Options a message declares before the common ones.
    virtual void declareOwnOptions(kvOptions::kvOptDescriptors& set);
    // Runs after the calculator was built, before anything is written.
    virtual void completeCalculator(meteoCalculator& calculator);
    // The message's own groups after the opening word.
    virtual void writeBody(const meteoCalculator& calculator) = 0;

    // Shared groups of the bodies.
    void writeTimeGroup(const meteoCalculator& calculator);
    void writeAltitudeGroup(const meteoCalculator& calculator);
    // Time, altitude and the ground pressure and temperature codes.
    void writeHeadGroups(const meteoCalculator& calculator, const std::string& pressureCode,
                         const std::string& temperatureCode);
    // Two backslashes for a calm wind, else the direction's code.
    void writeDirection(double speed, const std::string& code);
    // The temperature, direction and speed group at a height (actual, sound).
    void writeValuesAtHeight(const meteoLayerRecord_t& record);
    void writeGroup(const std::string& text, const std::string& description, double value = 0,
                    int32_t decimals = noValue);

    const meteoMessageTraits_t traits_;
    std::shared_ptr<kvOptions::optionsInterface> sessionOptions_;
    std::iostream* stream_ = nullptr;
    fmtIOContext_t* context_ = nullptr;
    telegramTextWriter* writer_ = nullptr;
};

} // namespace meteo

class meteo44 : public meteo::meteoMessageFormat {
public:
    static constexpr const char* className = "formats::meteo44";
    meteo44();
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

protected:
    void writeBody(const meteo::meteoCalculator& calculator) override;
};

class meteoActual : public meteo::meteoMessageFormat {
public:
    static constexpr const char* className = "formats::meteoActual";
    meteoActual();
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

protected:
    void writeBody(const meteo::meteoCalculator& calculator) override;
};

class meteoSound : public meteo::meteoMessageFormat {
public:
    static constexpr const char* className = "formats::meteoSound";
    meteoSound();
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

protected:
    void writeBody(const meteo::meteoCalculator& calculator) override;
};

} // namespace formats
