// The core option tree of one meteo session: its name and telemetry source,
// flight-start corrections, station identity and position, surface data,
// sonde and balloon data, WMO constants and the two table options.
#include "appCore/kvAppConfiguration.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/numberText.h"
#include "utilities/telemetryRecord.h"

#include <string>

namespace kvApp {

using kvOptions::dvtBool;
using kvOptions::dvtButton;
using kvOptions::dvtDouble;
using kvOptions::dvtInteger;
using kvOptions::dvtString;
using kvOptions::dvtTable;
using kvOptions::kvOptionDescriptor;

namespace {

constexpr uint64_t prefly = kvOptions::dfPrefly;
constexpr uint64_t restart = kvOptions::dfNeedsRestart;
constexpr uint64_t sounding = kvOptions::dfSoundingParameter;
constexpr uint64_t tableRow = kvOptions::dfPreflyTableRow;
constexpr uint64_t changesTree = kvOptions::dfChangesConfiguration;

constexpr int32_t stationTypeShip = 2;

} // namespace

void kvAppConfiguration::buildConfigurationSession(const sessionTreeSources_t& sources) {
    auto entry = getSessionDescriptors(sources.session, sources.uid);
    std::unique_lock guard(lock_);
    const auto set = entry->descriptors;
    builderKeyPrefix_ = sources.uid + ".";
    builderOwnerId_ = sources.uid;
    builderOwnerKind_ = kvOptions::ownerMeteoSession;
    startTree(set, sources.title);
    declareSessionOptions(sources, set);
}

void kvAppConfiguration::declareSessionOptions(const sessionTreeSources_t& s,
                                               const std::shared_ptr<kvOptions::kvOptDescriptors>& set) {
    // The session's current values; without its own collection the same
    // values are reached in the application options under the uid prefix.
    std::shared_ptr<kvOptions::optionsInterface> options = s.options;
    if (!options && application_)
        if (auto holder = application_->getOptions())
            options = std::make_shared<kvOptions::kvOptionsLinkedCollection>(s.uid, holder);
    std::weak_ptr<kvOptions::optionsInterface> weakOptions = options;

    declare(set)
        ->setPage("Meteo")
        .setGroup("")
        .setKey("msname")
        .setValueType(dvtString)
        .setDefaultString("")
        .setCaption("Meteo session name");

    const std::string link = "Meteo/Session parameters";
    auto hardware = declare(set);
    hardware->setPage(link)
        .setGroup("Telemetry source linking")
        .setKey("hardware")
        .setValueType(dvtString)
        .setDefaultString("hw0")
        .setCaption("Tuner hardware set")
        .setFlags(restart);
    if (auto source = copyHook(hardwareUidsSource_))
        for (const auto& uid : source())
            hardware->addChoice(uid, uid, trContext);
    declare(set)
        ->setPage(link)
        .setGroup("Telemetry source linking")
        .setKey("tunerchannel")
        .setValueType(dvtInteger)
        .setDefaultLLong(0)
        .setCaption("Linked tuner channel")
        .setFlags(restart)
        .addChoice("0", "1")
        .addChoice("1", "2")
        .addChoice("2", "3")
        .addChoice("3", "4");

    const std::string rcorr = "meteo-math/Radiation correction";
    declare(set)
        ->setPage(rcorr)
        .setGroup("Heights")
        .setKey("rcorr.begin")
        .setValueType(dvtDouble)
        .setDefaultDouble(800)
        .setCaption("Correction beginning height")
        .setFlags(sounding)
        .setDescription("m");
    declare(set)
        ->setPage(rcorr)
        .setGroup("Heights")
        .setKey("rcorr.end")
        .setValueType(dvtDouble)
        .setDefaultDouble(10000)
        .setCaption("Full correction height")
        .setFlags(sounding)
        .setDescription("m");

    const std::string fly = "meteo-math/Fly start";
    const std::string wsi = "Wind speed correction on start";
    const std::string errlim = "Sonde measurements errors limits";
    declare(set)
        ->setPage(fly)
        .setGroup(wsi)
        .setKey("start.wsi.use")
        .setValueType(dvtBool)
        .setDefaultBool(true)
        .setCaption("Use wind speed start correction")
        .setOrder(4)
        .setFlags(sounding);
    declare(set)
        ->setPage(fly)
        .setGroup(wsi)
        .setKey("start.wsi.tust")
        .setValueType(dvtDouble)
        .setDefaultDouble(6)
        .setCaption("Measurements stablilzation time")
        .setOrder(6)
        .setFlags(sounding)
        .setDescription("s");
    declare(set)
        ->setPage(fly)
        .setGroup(wsi)
        .setKey("start.wsi.type")
        .setValueType(dvtInteger)
        .setDefaultLLong(1)
        .setCaption("Wind speed correction method")
        .setOrder(8)
        .setFlags(sounding)
        .addChoice("0", "Interpolation with every point")
        .addChoice("1", "Interpolation with first correct point");
    declare(set)
        ->setPage(fly)
        .setGroup(errlim)
        .setKey("prepare.errlim.use")
        .setValueType(dvtBool)
        .setDefaultBool(true)
        .setCaption("Use state locking on bad sonde measurements")
        .setOrder(5)
        .setFlags(sounding);
    declare(set)
        ->setPage(fly)
        .setGroup(errlim)
        .setKey("prepare.errlim.temp")
        .setValueType(dvtDouble)
        .setDefaultDouble(1.2)
        .setCaption("Maximum temperature errror")
        .setOrder(10)
        .setFlags(sounding);
    declare(set)
        ->setPage(fly)
        .setGroup(errlim)
        .setKey("prepare.errlim.humi")
        .setValueType(dvtDouble)
        .setDefaultDouble(15)
        .setCaption("Maximum humidity error")
        .setOrder(12)
        .setFlags(sounding);
    declare(set)
        ->setPage("meteo-math/Filtering")
        .setGroup("Filtering controlling")
        .setKey("filt.coords.en")
        .setValueType(dvtBool)
        .setDefaultBool(false)
        .setCaption("Disable filtering of coorinat information")
        .setOrder(4)
        .setFlags(sounding);

    const std::string station = "Station/Configuration";
    declare(set)
        ->setPage(station)
        .setGroup("")
        .setKey("station.type")
        .setValueType(dvtInteger)
        .setDefaultLLong(0)
        .setCaption("Meteostation type")
        .setOrder(1)
        .setFlags(restart | sounding)
        .addChoice("0", "Fixed station")
        .addChoice("1", "Mobile station")
        .addChoice("2", "Ship station")
        .addChoice("3", "Drop station");
    const int64_t stationType = options ? options->getLLong("station.type", int64_t(-1)) : -1;
    declare(set)
        ->setPage(station)
        .setKey("station.synindex")
        .setValueType(dvtString)
        .setDefaultString("----")
        .setCaption("Synoptic index")
        .setOrder(20)
        .setFlags(sounding)
        .setMaxLength(5)
        .setFillText(" ");
    declare(set)
        ->setPage(station)
        .setKey("station.spps")
        .setValueType(dvtString)
        .setDefaultString("----")
        .setCaption("Call Sign of the mobile station")
        .setOrder(10)
        .setFlags(sounding)
        .setMaxLength(5)
        .setFillText(" ");
    declare(set)
        ->setPage(station)
        .setKey("station.vpoint")
        .setValueType(dvtString)
        .setDefaultString("no name")
        .setCaption("Observation point")
        .setOrder(30)
        .setFlags(sounding);
    declare(set)
        ->setPage(station)
        .setKey("station.district")
        .setValueType(dvtString)
        .setDefaultString("South ural")
        .setCaption("District name")
        .setOrder(40)
        .setFlags(sounding);
    declare(set)
        ->setPage(station)
        .setKey("station.descript")
        .setValueType(dvtString)
        .setDefaultString("meteo-station")
        .setCaption("Station Description")
        .setOrder(50)
        .setFlags(sounding);

    // Flags taken from the values stored now; a change shows at the next start.
    const uint64_t positionFlags =
        (options && options->getBool("station.pos.onprefly", true) ? prefly : 0) | sounding;

    const std::string surface = "Meteo/Surface data";
    const uint64_t surfaceFlags = prefly | sounding | tableRow;
    auto surfaceValue = [&](const char* key, double value, const char* caption, int32_t order,
                            const char* description, const char* units, uint64_t flags) {
        declare(set)
            ->setPage(surface)
            .setKey(key)
            .setValueType(dvtDouble)
            .setDefaultDouble(value)
            .setCaption(caption)
            .setOrder(order)
            .setFlags(flags)
            .setDescription(description)
            .setUnits(units);
    };
    surfaceValue("surface.pressure", 1000, "On-ground pressure", 30, "P, hPa", "hPa", surfaceFlags);
    declare(set)
        ->setPage(surface)
        .setKey("surface.height.show")
        .setValueType(dvtBool)
        .setDefaultBool(true)
        .setCaption("Show on-ground data height on prepare page")
        .setOrder(101)
        .setFlags(restart);
    const bool heightShown = options && options->getBool("surface.height.show", true);
    surfaceValue("surface.height", 250, "On-ground data height", 100, "m", "m",
                 positionFlags | (heightShown ? tableRow : 0));
    surfaceValue("surface.temp", 22, "on-ground temperature", 10, "T, deg C", "°C", surfaceFlags);
    if (stationType == stationTypeShip)
        surfaceValue("sea.wather.temp", 3, "Sea wather temperature", 0, "T, deg C", "°C", surfaceFlags);
    surfaceValue("surface.humidity", 50, "on-ground humidity", 20, "H, %", "%", surfaceFlags);
    surfaceValue("surface.wind.speed", 0, "on-ground wind speed", 40, "V, m/s", "m/s", surfaceFlags);
    surfaceValue("surface.wind.dir", 0, "on-ground wind direction", 50, "D, deg", "°", surfaceFlags);
    declare(set)
        ->setPage(surface)
        .setKey("surface.clouds")
        .setValueType(dvtString)
        .setDefaultString("/////")
        .setCaption("Observable clouds")
        .setOrder(60)
        .setFlags(surfaceFlags)
        .setDescription("[code]")
        .setMaxLength(5)
        .setFillText("/");

    const std::string sonde = "Meteo/Meteo sonde";
    auto reinit = [reinitDecoder = s.reinitDecoder](kvOptionDescriptor&) {
        if (reinitDecoder)
            reinitDecoder();
        return 0;
    };
    auto decoder = declare(set);
    std::function<bool()> hasLocator = s.hasLocator;
    decoder->setPage(sonde)
        .setKey("decoder")
        .setValueType(dvtString)
        .setDefaultString("decTypeS7")
        .setCaption("Meteo sonde type")
        .setFlags(prefly | sounding | changesTree)
        .setChangeHandler(reinit)
        .setChoicesBuilder([this, hasLocator](kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            auto source = copyHook(decoderTypesSource_);
            if (!source)
                return;
            const bool locator = hasLocator && hasLocator();
            for (const auto& type : source())
                if ((type.needsLocator == 1 && locator) || (type.needsLocator == 0 && !locator))
                    choices.emplace_back(type.typeId, translate(type.title.text, type.title.context));
        });
    declare(set)
        ->setPage(sonde)
        .setKey("sonde.serial")
        .setValueType(dvtString)
        .setDefaultString("NNNNNNN")
        .setCaption("Sonde serial number")
        .setOrder(10)
        .setFlags(prefly | sounding)
        .setChangeHandler(reinit);
    declare(set)
        ->setPage(sonde)
        .setKey("sonde.sensors.serial")
        .setValueType(dvtString)
        .setDefaultString("MMMMMMM")
        .setCaption("Sonde sensors serial number")
        .setOrder(11)
        .setFlags(prefly | sounding);
    declare(set)
        ->setPage(sonde)
        .setKey("sonde.mfgdate")
        .setValueType(dvtString)
        .setDefaultString("XX.XX.XXXX")
        .setCaption("Sonde production date")
        .setOrder(12)
        .setFlags(prefly | sounding);

    const std::string flyPage = "Meteo/Fly";
    const uint64_t flyFlags = prefly | sounding;
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-080")
        .setValueType(dvtInteger)
        .setDefaultLLong(62)
        .setCaption("Balloon manufacturer")
        .setOrder(20)
        .setFlags(flyFlags)
        .addChoice("0", "Kaysam")
        .addChoice("1", "Totex")
        .addChoice("2", "KKS")
        .addChoice("3", "Guangzhou Shuangyi (China)")
        .addChoice("4", "ChemChina Zhuzhou (China)")
        .addChoice("62", "Other")
        .addChoice("63", "Missing value");
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-081")
        .setValueType(dvtInteger)
        .setDefaultLLong(30)
        .setCaption("Type of balloon")
        .setOrder(30)
        .setFlags(flyFlags)
        .addChoice("0", "GP26")
        .addChoice("1", "GP28")
        .addChoice("2", "GP30")
        .addChoice("3", "HM26")
        .addChoice("4", "HM28")
        .addChoice("5", "HM30")
        .addChoice("30", "Other")
        .addChoice("31", "Missing value");
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-082")
        .setValueType(dvtDouble)
        .setDefaultDouble(1)
        .setCaption("Weight of balloon")
        .setOrder(40)
        .setFlags(flyFlags);
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-083")
        .setValueType(dvtInteger)
        .setDefaultLLong(15)
        .setCaption("Type of balloon shelter")
        .setOrder(50)
        .setFlags(flyFlags)
        .addChoice("0", "High bay")
        .addChoice("1", "Low bay")
        .addChoice("2", "Balloon-inflated launch system (BILS)")
        .addChoice("3", "Roof-top BILS")
        .addChoice("14", "Other")
        .addChoice("15", "Missing value");
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-084")
        .setValueType(dvtInteger)
        .setDefaultLLong(15)
        .setCaption("Type of gas used in balloon")
        .setOrder(60)
        .setFlags(flyFlags)
        .addChoice("0", "Hydrogen")
        .addChoice("1", "Helium")
        .addChoice("2", "Natural gas")
        .addChoice("14", "Other")
        .addChoice("15", "Missing value");
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-085")
        .setValueType(dvtDouble)
        .setDefaultDouble(1)
        .setCaption("Amount of gas used in balloon")
        .setOrder(70)
        .setFlags(flyFlags);
    declare(set)
        ->setPage(flyPage)
        .setKey("sonde.0-02-086")
        .setValueType(dvtDouble)
        .setDefaultDouble(1)
        .setCaption("Balloon flight train length")
        .setOrder(80)
        .setFlags(flyFlags);
    declare(set)
        ->setPage(flyPage)
        .setKey("ascention.number")
        .setValueType(dvtInteger)
        .setDefaultLLong(1)
        .setCaption("Ascention number in this year")
        .setOrder(10)
        .setFlags(flyFlags);
    declare(set)
        ->setPage(flyPage)
        .setKey("ascention.try")
        .setValueType(dvtInteger)
        .setDefaultLLong(2)
        .setCaption("Ascention try")
        .setOrder(20)
        .setFlags(flyFlags)
        .addChoice("1", "First try")
        .addChoice("2", "Second try")
        .addChoice("3", "Third try");

    const std::string position = "Station/Position";
    const std::string coords = "Station coords";
    const std::string launch = "Start point coords";
    declare(set)
        ->setPage(position)
        .setGroup("")
        .setKey("station.pos.onprefly")
        .setValueType(dvtBool)
        .setDefaultBool(true)
        .setCaption("Show station coords in prefly window")
        .setOrder(5)
        .setFlags(restart);
    declare(set)
        ->setPage(position)
        .setGroup(coords)
        .setKey("station.pos.lat")
        .setValueType(dvtDouble)
        .setDefaultDouble(55.180178)
        .setCaption("Station latitude")
        .setOrder(10)
        .setFlags(positionFlags);
    declare(set)
        ->setPage(position)
        .setGroup(coords)
        .setKey("station.pos.lon")
        .setValueType(dvtDouble)
        .setDefaultDouble(61.367204)
        .setCaption("Station longitude")
        .setOrder(13)
        .setFlags(positionFlags);
    declare(set)
        ->setPage(position)
        .setGroup(coords)
        .setKey("station.pos.alt")
        .setValueType(dvtDouble)
        .setDefaultDouble(230.9)
        .setCaption("Station height above the WGS-84 ellipsoid")
        .setDescription("The height a GPS receiver gives, not the published height above sea level")
        .setOrder(16)
        .setFlags(positionFlags);
    // What the messages report as the station's height: shown, not stored.
    declare(set)
        ->setPage(position)
        .setGroup(coords)
        .setKey("station.pos.sealevel")
        .setValueType(dvtDouble)
        .setCaption("Station height above sea level (from the geoid)")
        .setOrder(17)
        .setDisplayMode(1)
        .setTextGetter([weakOptions, seaLevel = s.seaLevelHeight](kvOptionDescriptor*,
                                                                   kvOptions::optionValueAttributes_t*) {
            auto opts = weakOptions.lock();
            if (!opts)
                return std::string();
            const double wgs84 = opts->getDouble("station.pos.alt", 0.0);
            return kvUtils::fixedText(seaLevel ? seaLevel(wgs84, opts->getDouble("station.pos.lat", 0.0),
                                                          opts->getDouble("station.pos.lon", 0.0))
                                               : wgs84,
                                      1);
        });
    // One press runs this twice (change handler, then action); the second
    // run stores the same last position again.
    auto setBySonde = [weakOptions, lastRecord = s.lastRecord,
                       invalidate = s.invalidateStationPosition](kvOptionDescriptor&) {
        auto opts = weakOptions.lock();
        if (!opts || !lastRecord)
            return 0;
        kvBaseTypes::zmTelemetryRecordStruct record{};
        if (!lastRecord(record))
            return 0;
        double lat = 0, lon = 0, alt = 0;
        if (!stationPositionFromRecord(record, lat, lon, alt))
            return 0;
        opts->setDouble("station.pos.lat", lat, false);
        opts->setDouble("station.pos.lon", lon, false);
        opts->setDouble("station.pos.alt", alt, false);
        if (invalidate)
            invalidate();
        return 1;
    };
    declare(set)
        ->setPage(position)
        .setGroup(coords)
        .setKey("station.pos.setbtn")
        .setValueType(dvtButton)
        .setCaption("Set by sonde")
        .setOrder(18)
        .setFlags(positionFlags & prefly)
        .setChangeHandler(setBySonde)
        .setActionHandler(setBySonde);
    declare(set)
        ->setPage(position)
        .setGroup(coords)
        .setKey("station.antenna.height")
        .setValueType(dvtDouble)
        .setDefaultDouble(10)
        .setCaption("Antenna height above base")
        .setOrder(22)
        .setFlags(sounding)
        .setDescription("m");
    struct launchValue {
        const char* key;
        double value;
        const char* caption;
        int32_t order;
        const char* description;
    };
    for (const launchValue& v :
         {launchValue{"station.launchpad.height", 229, "Launch pad height", 30, "m"},
          launchValue{"station.launchpad.az", 0, "Release point, azimuth", 31, "Deg"},
          launchValue{"station.launchpad.el", 0, "Release point, elevation", 32, "Deg"},
          launchValue{"station.launchpad.sr", 50, "Release point, slant range", 33, "m"}})
        declare(set)
            ->setPage(position)
            .setGroup(launch)
            .setKey(v.key)
            .setValueType(dvtDouble)
            .setDefaultDouble(v.value)
            .setCaption(v.caption)
            .setOrder(v.order)
            .setFlags(sounding)
            .setDescription(v.description);

    const std::string consts = "Telegramms/Constants";
    declare(set)
        ->setPage(consts)
        .setGroup("")
        .setKey("consts.0-02-003")
        .setValueType(dvtInteger)
        .setDefaultLLong(8)
        .setCaption("Type of measuring equipment used")
        .setOrder(10)
        .setFlags(sounding)
        .addChoice("0", "0. Pressure instrument associated with wind measuring equipment")
        .addChoice("1", "1. Optical theodolite")
        .addChoice("2", "2. Radio theodolite")
        .addChoice("3", "3. Radar")
        .addChoice("4", "4. VLF-Omega")
        .addChoice("5", "5. Loran C")
        .addChoice("6", "6. Wind profiler")
        .addChoice("7", "7. Satellite navigation")
        .addChoice("8", "8. Radio-acoustic Sounding System (RASS)")
        .addChoice("9", "9. Sodar");
    declare(set)
        ->setPage(consts)
        .setGroup("")
        .setKey("consts.0-02-013")
        .setValueType(dvtInteger)
        .setDefaultLLong(5)
        .setCaption("Solar and infrared radiation correction")
        .setOrder(20)
        .setFlags(sounding)
        .addChoice("0", "0. No correction")
        .addChoice("1", "1. CIMO solar corrected and CIMO infrared corrected")
        .addChoice("2", "2. CIMO solar corrected and infrared corrected")
        .addChoice("3", "3. CIMO solar corrected only")
        .addChoice("4", "4. Solar and infrared corrected automatically by radiosonde system")
        .addChoice("5", "5. Solar corrected automatically by radiosonde system")
        .addChoice("6", "6. Solar and infrared corrected as specified by country")
        .addChoice("7", "7. Solar corrected as specified by country");
    declare(set)
        ->setPage(consts)
        .setGroup("")
        .setKey("consts.0-02-011b")
        .setValueType(dvtInteger)
        .setDefaultLLong(0)
        .setCaption("Radiosonde type code [BUFR] (0 - set by sonde type)")
        .setOrder(31)
        .setFlags(sounding);
    declare(set)
        ->setPage(consts)
        .setGroup("")
        .setKey("consts.0-02-014")
        .setValueType(dvtInteger)
        .setDefaultLLong(8)
        .setCaption("Tracking technique/status of system used")
        .setOrder(40)
        .setFlags(sounding)
        .addChoice("0", "0. No windfinding")
        .addChoice("1", "1. Automatic with auxiliary optical direction finding")
        .addChoice("2", "2. Automatic with auxiliary radio direction finding")
        .addChoice("3", "3. Automatic with auxiliary ranging")
        .addChoice("4", "4. Not used")
        .addChoice("5", "5. Automatic with multiple VLF-Omega signals")
        .addChoice("6", "6. Automatic cross chain Loran-C")
        .addChoice("7", "7. Automatic with auxiliary wind profiler")
        .addChoice("8", "8. Automatic satellite navigation")
        .addChoice("19", "19. Tracking technique not specified");

    declare(set)
        ->setPage("Telegramms/Gui tabs")
        .setKey("telegs.gui.table")
        .setValueType(dvtTable)
        .setCaption("Telegramms gui tabs")
        .setOwner(kvOptions::ownerMeteoSession, s.uid);

    auto arch = declare(set);
    arch->setPage("Archive")
        .setKey("arch")
        .setValueType(dvtTable)
        .setCaption("Archivate formats list")
        .setOwner(kvOptions::ownerMeteoSession, s.uid)
        .setAccessMask(63);
    kvOptions::tableColumnsList_t columns;
    for (const auto& [key, caption] : {std::pair<const char*, const char*>{"fmtid", "Format"},
                                       {"fmtcfg", "Configuration"},
                                       {"mask", "Filename template"}})
        columns.emplace_back(key, dt::trString(caption, trContext), dvtString, 0, 0, true);
    auto handler = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
        arch, set, s.session, arch->shortKey(), std::move(columns));
    if (s.storeArchiveFormatsTable)
        s.storeArchiveFormatsTable(handler);
    arch->setTableHandler(handler);
}

} // namespace kvApp
