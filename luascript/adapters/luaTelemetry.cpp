/*
 * Gives Lua scripts access to a telemetry table: its records, their nested parts and its
 * specPoints lists. What a script holds of a record or part is a small reference with the table
 * and an index; each access to a value looks the record up again, so references survive growth of
 * the record list but throw once their index is past its end. A number with its own validity flag
 * reads as NaN while invalid and becomes valid when set. regAdapter opens the module and binds the
 * classes, adding the setters and changing functions only when writable, then has the
 * documentation written if it is enabled.
 */
#include "luascript/adapters/luaTelemetry.h"

#include "LuaIntf/LuaIntf.h"
#include "luascript/exec/scriptMemoryAccount.h"
#include "luascript/luaEnvironment.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lua_telemetry {

namespace {

using meteoSession::telemetryDataClass;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

// The kind is a template argument, so each part is a C++ type of its own. LuaIntf tells bound
// classes apart by their C++ type, which lets references that partOf fills in the same way appear
// to scripts as different classes.
enum partKind : int { kCoords, kEcef, kWgs84, kTuner, kTudp, kWind, kNavi, kExt };
using coordsRef = partRef<kCoords>;
using ecefRef = partRef<kEcef>;
using wgs84Ref = partRef<kWgs84>;
using tunerRef = partRef<kTuner>;
using tudpRef = partRef<kTudp>;
using windRef = partRef<kWind>;
using naviRef = partRef<kNavi>;
using extRef = partRef<kExt>;

// What the getters return for a value that is not valid. NaN differs from itself, so a script can
// test for it with x ~= x.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Every access through a record or part reference ends here. The result refers into the record
// vector and is good only until the vector changes, so callers use it at once and never store it.
record_t& recordOf(const recordRef& ref) {
    auto& records = ref.table->telemetry().records();
    // The index was in range when the reference was made, but the table may have shrunk since: a
    // reference to record 9 throws after the list is cut to 5. The index is a position, not an
    // identity, so removing an earlier record makes it name a different one.
    if (ref.index >= records.size())
        throw std::out_of_range("telemetry record no longer exists");
    return records[ref.index];
}

// Copies the table and index of a record reference into a part reference without touching the
// record, so a vanished record is noticed only when a value of the part is used. The argument
// which picks a variant: 0 for the plain data, 1 for the filtered data, and 2, for ecefRef only,
// the speed vector.
template <int Kind> std::shared_ptr<partRef<Kind>> partOf(const recordRef& ref, int which) {
    auto part = std::make_shared<partRef<Kind>>();
    part->table = ref.table;
    part->index = ref.index;
    part->which = which;
    return part;
}

kvBaseTypes::zmTelemetryPartCoordRecord& coordsOf(const recordRef& ref, int which) {
    record_t& record = recordOf(ref);
    return which ? record.coordFilt : record.coord;
}

// A double with its own validity flag, or a member of a group sharing one.
template <class Ref, class Part> struct numberField {
    std::function<Part&(Ref*)> part;
    double Part::*value;
    bool Part::*flag;
};

// Binds one number that has a validity flag. The function part finds the structure afresh on each
// access, and the two member pointers select the value and its flag within it, so neither closure
// keeps an address into the record vector.
template <class Ref, class Part>
void bindNumber(LuaIntf::CppBindClass<Ref>& binder, const char* name, std::function<Part&(Ref*)> part,
                double Part::*value, bool Part::*flag, bool writable) {
    std::function<double(Ref*)> getter = [part, value, flag](Ref* ref) {
        Part& p = part(ref);
        return p.*flag ? p.*value : nan;
    };
    // Without writable the property gets no setter at all, so read-only mode needs no check at run
    // time.
    if (!writable) {
        binder.defineReadOnlyProperty(name, getter);
        return;
    }
    // Setting flyTime to 12.5 stores 12.5 and turns flyTimeValid on. The flag is raised whatever
    // the value, even for NaN, and this setter offers no way to lower it again.
    std::function<void(Ref*, double)> setter = [part, value, flag](Ref* ref, double v) {
        Part& p = part(ref);
        p.*value = v;
        p.*flag = true;
    };
    binder.addProperty(name, getter, setter);
}

// The property is read-only in both modes: a script cannot replace a part, but it can change the
// part's own fields when those are writable.
template <class Ref, class R> void bindReference(LuaIntf::CppBindClass<Ref>& binder, const char* name,
                                                 std::function<R(Ref*)> getter) {
    binder.defineReadOnlyProperty(name, getter);
}

void bindRecord(const LuaIntf::CppBindModule& module, bool writable) {
    using recordFn = std::function<record_t&(recordRef*)>;
    // Shared by the bindNumber calls below whose value lies directly in the record.
    const recordFn rec = [](recordRef* ref) -> record_t& { return recordOf(*ref); };
    auto binder = module.beginClass<recordRef>("telemetryRecord");
    bindNumber<recordRef, record_t>(binder, "flyTime", rec, &record_t::flyTime, &record_t::flyTimeValid, writable);
    // The template arguments are spelled out because a lambda cannot be deduced as a
    // std::function. The 1 has no effect here, since the windSpeed class reads windFilt whatever
    // which holds.
    bindReference<recordRef, std::shared_ptr<windRef>>(binder, "wind", [](recordRef* r) { return partOf<kWind>(*r, 1); });
    // tudpnf and tudp are the same script class on different data: 0 leads to humiTemp and 1 to
    // humiTempFilt.
    bindReference<recordRef, std::shared_ptr<tudpRef>>(binder, "tudpnf", [](recordRef* r) { return partOf<kTudp>(*r, 0); });
    bindReference<recordRef, std::shared_ptr<tudpRef>>(binder, "tudp", [](recordRef* r) { return partOf<kTudp>(*r, 1); });
    // Prefers the measured pressure, falls back to the calculated one and gives NaN if neither is
    // valid. With only a calculated 850 valid, pressure reads 850 while pressurem reads NaN.
    std::function<double(recordRef*)> pressure = [](recordRef* ref) {
        const record_t& r = recordOf(*ref);
        return r.pressureMeasuredValid ? r.pressureMeasured : r.pressureCalcValid ? r.pressureCalc : nan;
    };
    if (writable)
        binder.addProperty("pressure", pressure, std::function<void(recordRef*, double)>([](recordRef* ref, double v) {
                               // Both sources are set, so that pressure, pressurem and pressurec
                               // agree afterwards. Setting only the calculated one would have no
                               // visible effect on pressure while a measured value is valid.
                               record_t& r = recordOf(*ref);
                               r.pressureMeasured = r.pressureCalc = v;
                               r.pressureMeasuredValid = r.pressureCalcValid = true;
                           }));
    else
        binder.defineReadOnlyProperty("pressure", pressure);
    bindNumber<recordRef, record_t>(binder, "pressurem", rec, &record_t::pressureMeasured,
                                    &record_t::pressureMeasuredValid, writable);
    bindNumber<recordRef, record_t>(binder, "pressurec", rec, &record_t::pressureCalc, &record_t::pressureCalcValid,
                                    writable);
    // liftSpeed is the filtered vertical velocity and liftSpeednf the unfiltered one; each has its
    // own flag, so one can be valid without the other.
    bindNumber<recordRef, record_t>(binder, "liftSpeed", rec, &record_t::verticalVelocityFilt,
                                    &record_t::verticalVelocityFiltValid, writable);
    bindNumber<recordRef, record_t>(binder, "liftSpeednf", rec, &record_t::verticalVelocity,
                                    &record_t::verticalVelocityValid, writable);
    // The locator group shares one flag: a first value makes the other two valid zeros.
    static constexpr double kvBaseTypes::RaeVector_t::*raeMembers[] = {
        &kvBaseTypes::RaeVector_t::range, &kvBaseTypes::RaeVector_t::azimuth, &kvBaseTypes::RaeVector_t::elevation};
    // Paired by position with raeMembers above, so both arrays have to keep the same order.
    const char* raeNames[] = {"relRange", "relAzimuth", "relElevation"};
    for (int i = 0; i < 3; ++i) {
        double kvBaseTypes::RaeVector_t::*member = raeMembers[i];
        // The member pointer is captured by value, as the loop variable is gone by the time a
        // script reads the property.
        std::function<double(recordRef*)> getter = [member](recordRef* ref) {
            const record_t& r = recordOf(*ref);
            return r.raeValid ? r.rae.*member : nan;
        };
        if (!writable) {
            binder.defineReadOnlyProperty(raeNames[i], getter);
            continue;
        }
        binder.addProperty(raeNames[i], getter, std::function<void(recordRef*, double)>([member](recordRef* ref, double v) {
                               record_t& r = recordOf(*ref);
                               // Clears whatever an invalid group still holds before the shared
                               // flag declares it valid. Setting relAzimuth to 90 on an invalid
                               // group gives 0, 90, 0; setting relRange to 500 next finds the flag
                               // on, skips the reset and keeps the 90.
                               if (!r.raeValid)
                                   r.rae = kvBaseTypes::RaeVector_t{};
                               r.rae.*member = v;
                               r.raeValid = true;
                           }));
    }
    // The 0 or 1 given here is handed on to the ecef and wgs84 parts, so everything reached
    // through coordsnf comes from coord and everything through coords from coordFilt.
    bindReference<recordRef, std::shared_ptr<coordsRef>>(binder, "coordsnf",
                                                         [](recordRef* r) { return partOf<kCoords>(*r, 0); });
    bindReference<recordRef, std::shared_ptr<coordsRef>>(binder, "coords",
                                                         [](recordRef* r) { return partOf<kCoords>(*r, 1); });
    bindNumber<recordRef, record_t>(binder, "timePoint", rec, &record_t::referenceTime, &record_t::referenceTimeValid,
                                    writable);
    bindNumber<recordRef, record_t>(binder, "sysTime", rec, &record_t::systemTime, &record_t::systemTimeValid,
                                    writable);
    bindNumber<recordRef, record_t>(binder, "signalQuality", rec, &record_t::signalQuality,
                                    &record_t::signalQualityValid, writable);
    bindNumber<recordRef, record_t>(binder, "fifoLoad", rec, &record_t::fifoLoad, &record_t::fifoLoadValid, writable);
    bindReference<recordRef, std::shared_ptr<tunerRef>>(binder, "tuneriInfo",
                                                        [](recordRef* r) { return partOf<kTuner>(*r, 0); });
    bindReference<recordRef, std::shared_ptr<extRef>>(binder, "extInfo", [](recordRef* r) { return partOf<kExt>(*r, 0); });
    bindReference<recordRef, std::shared_ptr<naviRef>>(binder, "navi", [](recordRef* r) { return partOf<kNavi>(*r, 0); });
    // Validity is checked when the part is fetched, not when its x, y and z are used. An invalid
    // speed gives a null pointer even in writable mode, unlike wgs84, which is created on demand.
    bindReference<recordRef, std::shared_ptr<ecefRef>>(binder, "ecefspeed", [](recordRef* r) {
        return recordOf(*r).ecefSpeedValid ? partOf<kEcef>(*r, 2) : nullptr;
    });
}

// One script class serves three vectors, chosen by which: 2 is the record's speed, 1 the filtered
// position and any other value the plain position. No flag is checked here, as the getters that
// hand out an ecefRef have done so.
kvBaseTypes::EcefVector_t& ecefOf(ecefRef* ref) {
    record_t& r = recordOf(*ref);
    return ref->which == 2 ? r.ecefSpeed : ref->which == 1 ? r.coordFilt.ecef : r.coord.ecef;
}

// Binds a member that has no flag of its own. Unlike bindNumber it neither checks nor sets
// validity, so it suits only structures whose flag was dealt with when the reference was handed
// out.
template <class Ref, class Part, class M>
void bindField(LuaIntf::CppBindClass<Ref>& binder, const char* name, std::function<Part&(Ref*)> part, M Part::*member,
               bool writable) {
    std::function<M(Ref*)> getter = [part, member](Ref* ref) { return part(ref).*member; };
    if (!writable) {
        binder.defineReadOnlyProperty(name, getter);
        return;
    }
    binder.addProperty(name, getter,
                       std::function<void(Ref*, M)>([part, member](Ref* ref, M v) { part(ref).*member = v; }));
}

void bindParts(const LuaIntf::CppBindModule& module, bool writable) {
    using kvBaseTypes::EcefVector_t;
    using kvBaseTypes::Wgs84Coord_t;
    using coordPart = kvBaseTypes::zmTelemetryPartCoordRecord;
    {
        auto binder = module.beginClass<coordsRef>("telemetryCoords");
        // The flag is tested before the reference is made, so a script gets a null pointer instead
        // of a vector with meaningless numbers.
        bindReference<coordsRef, std::shared_ptr<ecefRef>>(binder, "ecef", [](coordsRef* r) {
            return coordsOf(*r, r->which).ecefValid ? partOf<kEcef>(*r, r->which) : nullptr;
        });
        bindReference<coordsRef, std::shared_ptr<wgs84Ref>>(binder, "wgs84", [writable](coordsRef* r) {
            coordPart& c = coordsOf(*r, r->which);
            // In writable mode reading wgs84 is enough to make an invalid position valid, with the
            // values of a fresh Wgs84Coord_t. This lets a script fill a new record field by field:
            // after setting lat, lon and alt still hold their fresh values but already count as
            // valid. In read-only mode the record stays untouched and the script gets a null
            // pointer.
            if (!c.wgs84Valid) {
                if (!writable)
                    return std::shared_ptr<wgs84Ref>();
                c.wgs84 = Wgs84Coord_t{};
                c.wgs84Valid = true;
            }
            return partOf<kWgs84>(*r, r->which);
        });
        const std::function<coordPart&(coordsRef*)> part = [](coordsRef* r) -> coordPart& {
            return coordsOf(*r, r->which);
        };
        // Both heights carry flags of their own, so they can be valid while ecef and wgs84 are
        // not.
        bindNumber<coordsRef, coordPart>(binder, "gpHeight", part, &coordPart::geopotentialHeight,
                                         &coordPart::geopotentialHeightValid, writable);
        bindNumber<coordsRef, coordPart>(binder, "egmHeight", part, &coordPart::heightCorrected,
                                         &coordPart::heightCorrectedValid, writable);
    }
    {
        auto binder = module.beginClass<ecefRef>("ecefStruct");
        // ecefOf resolves which on every access, so these three fields work alike for positions
        // and for the speed.
        const std::function<EcefVector_t&(ecefRef*)> part = &ecefOf;
        bindField(binder, "x", part, &EcefVector_t::x, writable);
        bindField(binder, "y", part, &EcefVector_t::y, writable);
        bindField(binder, "z", part, &EcefVector_t::z, writable);
    }
    {
        using tuner_t = kvBaseTypes::zmTelemetryPartTunerInfo;
        auto binder = module.beginClass<tunerRef>("tunerInfo");
        const std::function<tuner_t&(tunerRef*)> part = [](tunerRef* r) -> tuner_t& { return recordOf(*r).tuner; };
        bindNumber<tunerRef, tuner_t>(binder, "freq", part, &tuner_t::frequency, &tuner_t::frequencyValid, writable);
        bindNumber<tunerRef, tuner_t>(binder, "rssi", part, &tuner_t::rssi, &tuner_t::rssiValid, writable);
    }
    {
        auto binder = module.beginClass<wgs84Ref>("wgs84Coords");
        // Does not look at wgs84Valid: the wgs84 getter above has either found the position valid
        // or made it so.
        const std::function<Wgs84Coord_t&(wgs84Ref*)> part = [](wgs84Ref* r) -> Wgs84Coord_t& {
            return coordsOf(*r, r->which).wgs84;
        };
        bindField(binder, "lat", part, &Wgs84Coord_t::lat, writable);
        bindField(binder, "lon", part, &Wgs84Coord_t::lon, writable);
        bindField(binder, "alt", part, &Wgs84Coord_t::alt, writable);
    }
    {
        using ext_t = kvBaseTypes::extendedTelemetryRecord;
        auto binder = module.beginClass<extRef>("extBytes");
        std::function<int64_t(extRef*)> getType = [](extRef* r) { return int64_t{recordOf(*r).extended.type}; };
        if (writable)
            binder.addProperty("extType", getType, std::function<void(extRef*, int64_t)>([](extRef* r, int64_t v) {
                                   // 65541 is stored as 5, and -1 as 65535.
                                   recordOf(*r).extended.type = static_cast<uint16_t>(v); // modulo 2^16
                               }));
        else
            binder.defineReadOnlyProperty("extType", getType);
        binder.addFunction("getRawByte", std::function<int32_t(extRef*, int32_t)>([](extRef* r, int32_t i) {
                               const ext_t& ext = recordOf(*r).extended;
                               // An index outside the array gives -1 instead of an error, so a
                               // script can read until it meets -1. sizeof serves as the element
                               // count, which holds only while value is an array of single bytes.
                               return i >= 0 && i < static_cast<int32_t>(sizeof ext.value) ? int32_t{ext.value[i]} : -1;
                           }));
        if (writable)
            binder.addFunction("setRawByte",
                               std::function<bool(extRef*, int32_t, int32_t)>([](extRef* r, int32_t i, int32_t v) {
                                   ext_t& ext = recordOf(*r).extended;
                                   if (i < 1 || i >= static_cast<int32_t>(sizeof ext.value))
                                       return false;
                                   // Only the low eight bits are kept: 300 is 0x12C and is stored
                                   // as 0x2C, which is 44.
                                   ext.value[i] = static_cast<uint8_t>(v & 0xFF);
                                   return true;
                               }));
    }
    {
        using navi_t = kvBaseTypes::naviTelemetryDatas;
        auto binder = module.beginClass<naviRef>("naviStruct");
        // The navi part has a single variant, so which is not consulted.
        const std::function<navi_t&(naviRef*)> part = [](naviRef* r) -> navi_t& { return recordOf(*r).navi; };
        bindNumber<naviRef, navi_t>(binder, "hdop", part, &navi_t::precisionXZ, &navi_t::precisionXZValid, writable);
        bindNumber<naviRef, navi_t>(binder, "vdop", part, &navi_t::precisionY, &navi_t::precisionYValid, writable);
        // Group g's type and count are bytes 2g and 2g + 1 of the satellite bytes.
        static constexpr int8_t navi_t::*satBytes[2][2] = {{&navi_t::sat0Type, &navi_t::sat0Count},
                                                           {&navi_t::sat1Type, &navi_t::sat1Count}};
        // The loop makes the type and the count functions from one body, with kind as the second
        // index of satBytes: getSatsCount(1) reads satBytes[1][1], which is sat1Count.
        for (int kind = 0; kind < 2; ++kind) {
            binder.addFunction(kind ? "getSatsCount" : "getSatsType",
                               std::function<int32_t(naviRef*, int32_t)>([kind](naviRef* r, int32_t g) {
                                   // A group other than 0 or 1 reads as 0, which a script cannot
                                   // tell from a stored 0; the setter ignores such a group without
                                   // an error.
                                   if (g != 0 && g != 1)
                                       return int32_t{0};
                                   // The bytes are stored signed but mean 0 to 255 to scripts. A
                                   // stored -56 goes through uint8_t and reads as 200; converting
                                   // it directly would give -56.
                                   return int32_t{static_cast<uint8_t>(recordOf(*r).navi.*satBytes[g][kind])};
                               }));
            if (writable)
                binder.addFunction(kind ? "setSatsCount" : "setSatsType",
                                   std::function<void(naviRef*, int32_t, int32_t)>([kind](naviRef* r, int32_t g, int32_t v) {
                                       // The counterpart of the getter's conversion: 200 is stored
                                       // as -56 and reads back as 200, while 259 loses its upper
                                       // bits and is stored as 3.
                                       if (g == 0 || g == 1)
                                           recordOf(*r).navi.*satBytes[g][kind] = static_cast<int8_t>(v & 0xFF);
                                   }));
        }
    }
    {
        using humiTemp_t = kvBaseTypes::zmTelemetryPartHumiTempStruct;
        auto binder = module.beginClass<tudpRef>("tudpStruct");
        // Follows which as coordsOf does, so tudpnf shows the unfiltered values and tudp the
        // filtered ones.
        const std::function<humiTemp_t&(tudpRef*)> part = [](tudpRef* r) -> humiTemp_t& {
            record_t& record = recordOf(*r);
            return r->which ? record.humiTempFilt : record.humiTemp;
        };
        bindNumber<tudpRef, humiTemp_t>(binder, "temp", part, &humiTemp_t::temperature, &humiTemp_t::temperatureValid,
                                        writable);
        bindNumber<tudpRef, humiTemp_t>(binder, "humi", part, &humiTemp_t::humidity, &humiTemp_t::humidityValid,
                                        writable);
        bindNumber<tudpRef, humiTemp_t>(binder, "dewPoint", part, &humiTemp_t::dewPoint, &humiTemp_t::dewPointValid,
                                        writable);
        bindNumber<tudpRef, humiTemp_t>(binder, "tempnc", part, &humiTemp_t::temperatureNoRadCorr,
                                        &humiTemp_t::temperatureNoRadCorrValid, writable);
    }
    {
        using wind_t = kvBaseTypes::zmTelemetryPartWindSpeed;
        auto binder = module.beginClass<windRef>("windSpeed");
        // Leads to windFilt in every case; the six numbers below are all taken from the filtered
        // wind.
        const std::function<wind_t&(windRef*)> part = [](windRef* r) -> wind_t& { return recordOf(*r).windFilt; };
        bindNumber<windRef, wind_t>(binder, "dirGrad", part, &wind_t::dirGrad, &wind_t::dirGradValid, writable);
        bindNumber<windRef, wind_t>(binder, "dirGradPlain", part, &wind_t::dirGradPlain, &wind_t::dirGradPlainValid,
                                    writable);
        bindNumber<windRef, wind_t>(binder, "dirRad", part, &wind_t::dirRad, &wind_t::dirRadValid, writable);
        bindNumber<windRef, wind_t>(binder, "speed", part, &wind_t::speed, &wind_t::speedValid, writable);
        bindNumber<windRef, wind_t>(binder, "speedEast", part, &wind_t::speedEast, &wind_t::speedEastValid, writable);
        bindNumber<windRef, wind_t>(binder, "speedNorth", part, &wind_t::speedNorth, &wind_t::speedNorthValid,
                                    writable);
    }
}

// Makes a new reference on every call, so two lookups of index 3 give separate objects for the
// same record. The reference holds the plain table pointer and does not keep the table alive.
// Indexes count from 0, and one outside the records gives a null pointer.
std::shared_ptr<recordRef> recordAt(telemetryDataClass* table, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= table->telemetry().records().size())
        return nullptr;
    return std::make_shared<recordRef>(recordRef{table, static_cast<size_t>(index)});
}

// The case numbers are those that regAdapter gives scripts as spTemp, spHumi, spSpd and spDir;
// both places have to change together. Another number gives a null pointer. The lists belong to
// the table.
meteoSession::idxSpecPoints* specPointsOf(telemetryDataClass* table, int32_t typeId) {
    switch (typeId) {
    case 0:
        return table->specPointsTemp();
    case 1:
        return table->specPointsHumi();
    case 2:
        return table->specPointsSpd();
    case 3:
        return table->specPointsDir();
    default:
        return nullptr;
    }
}


// The editor's help of everything bound above; settable values carry the
// read-only flag in read-only mode, references always.
void document(luascript::luaEnvironment& env, bool data, bool writable) {
    using luascript::luaEnvironment;
    using item = luaEnvironment::typedName_t;
    const char* module = "telemetry";
    // Zero means no flags, so in writable mode the same entries appear without the read-only mark.
    const uint8_t settable = writable ? 0 : luaEnvironment::flagReadOnly;
    const uint8_t fixed = luaEnvironment::flagReadOnly;
    const auto property = [&](const char* cls, const char* name, const char* type, uint8_t flags) {
        env.addObject(module, cls, item(name, type, flags), luaEnvironment::Property);
    };
    // The type slot holds the type of the result, and an empty one stands for a method that
    // returns nothing, as with setSatsCount.
    const auto method = [&](const char* cls, const char* name, const char* type, std::vector<item> args) {
        env.addObject(module, cls, item(name, type), luaEnvironment::Method, std::move(args));
    };
    // Mirrors the binding: telemetry.data exists only when a table was passed to regAdapter.
    if (data)
        property("", "data", "telemetryData", 0);
    const int32_t typeGroup = env.addConstGroup("telemetryData.specPointTypeId");
    env.addObject(module, "telemetryData", item("int", "telemetryRecord"), luaEnvironment::Indexer);
    // Functions that change data are described only in writable mode, the same condition under
    // which they are bound.
    if (writable)
        method("telemetryData", "add", "telemetryRecord", {});
    property("telemetryData", "firstIndex", "int", settable);
    property("telemetryData", "size", "int", fixed);
    // The argument shares its constant group with the four sp constants below, which ties them to
    // spoints as its possible values.
    item typeId("specPointTypeId", "int");
    typeId.constGroup = typeGroup;
    method("telemetryData", "spoints", "specPoints", {typeId});
    for (const char* name : {"spTemp", "spHumi", "spSpd", "spDir"})
        env.addObject(module, "telemetryData", item(name, "int"), luaEnvironment::Constant).object->constGroup =
            typeGroup;
    property("telemetryData", "lastIndex", "int", settable);
    // refIndex is no input: the out flag marks it as the second result, matching the outArg in the
    // binding of get.
    method("specPoints", "get", "sPointInfo", {item("index", "int"), item("refIndex", "int", luaEnvironment::flagOut)});
    property("sPointInfo", "type", "int", settable);
    property("sPointInfo", "attr", "int", settable);
    property("sPointInfo", "findCriteria", "float", settable);

    property("telemetryCoords", "ecef", "ecefStruct", fixed);
    property("telemetryCoords", "wgs84", "wgs84Coords", fixed);
    for (const char* name : {"gpHeight", "egmHeight"})
        property("telemetryCoords", name, "float", settable);
    for (const char* name : {"x", "y", "z"})
        property("ecefStruct", name, "float", settable);
    for (const char* name : {"freq", "rssi"})
        property("tunerInfo", name, "float", settable);
    for (const char* name : {"lat", "lon", "alt"})
        property("wgs84Coords", name, "float", settable);
    property("extBytes", "extType", "int", settable);
    method("extBytes", "getRawByte", "int", {item("index", "int")});
    if (writable)
        method("extBytes", "setRawByte", "bool", {item("index", "int"), item("value", "int")});
    for (const char* name : {"hdop", "vdop"})
        property("naviStruct", name, "float", settable);
    method("naviStruct", "getSatsCount", "int", {item("grpIndex", "int")});
    method("naviStruct", "getSatsType", "int", {item("grpIndex", "int")});
    if (writable) {
        method("naviStruct", "setSatsCount", "", {item("grpIndex", "int"), item("count", "int")});
        method("naviStruct", "setSatsType", "", {item("grpIndex", "int"), item("typeCode", "int")});
    }
    for (const char* name : {"temp", "humi", "dewPoint", "tempnc"})
        property("tudpStruct", name, "float", settable);
    for (const char* name : {"dirGrad", "dirGradPlain", "dirRad", "speed", "speedEast", "speedNorth"})
        property("windSpeed", name, "float", settable);

    struct recordEntry_t {
        const char* name;
        const char* type; // a reference when it names a class
    };
    static const recordEntry_t record[] = {
        {"wind", "windSpeed"},   {"tudp", "tudpStruct"},      {"tudpnf", "tudpStruct"},  {"flyTime", "float"},
        {"pressure", "float"},   {"pressurem", "float"},      {"pressurec", "float"},    {"liftSpeed", "float"},
        {"relAzimuth", "float"}, {"relRange", "float"},       {"relElevation", "float"}, {"coords", "telemetryCoords"},
        {"coordsnf", "telemetryCoords"}, {"timePoint", "float"}, {"sysTime", "float"},   {"signalQuality", "float"},
        {"fifoLoad", "float"},   {"tuneriInfo", "tunerInfo"}, {"extInfo", "extBytes"},   {"navi", "naviStruct"},
        {"ecefspeed", "ecefStruct"}};
    // The strings are compared by content, since comparing the char pointers would depend on how
    // literals are stored. A float entry follows the writable mode, while an entry that names a
    // class is a reference and stays read-only.
    for (const recordEntry_t& entry : record)
        property("telemetryRecord", entry.name, entry.type, std::string(entry.type) == "float" ? settable : fixed);
}

} // namespace

// data may be null, in which case the classes are bound without the object telemetry.data; account
// and env may be null as well. held and account are captured as plain pointers by the functions
// bound here, so they have to stay valid while scripts can call them.
void regAdapter(telemetryDataClass* data, const meteoSession::tableLock* held, lua_State* L,
                luascript::luaEnvironment* env, bool writable, luascript::scriptMemoryAccount* account) {
    using meteoSession::idxSpecPoints;
    using meteoSession::spespointExtData_t;
    LuaIntf::CppBindModule module = LuaIntf::CppBindModule::globals(L).beginModule("telemetry");
    // Registered by reference, so what a script changes reaches the caller's table directly, and
    // the caller must keep that table alive while the Lua state uses it.
    if (data)
        module.addObjectRef("data", data);
    {
        auto binder = module.beginClass<telemetryDataClass>("telemetryData");
        // Counts the records at the time of the read, so it grows with each add.
        binder.defineReadOnlyProperty("size", std::function<int64_t(telemetryDataClass*)>([](telemetryDataClass* t) {
                                          return static_cast<int64_t>(t->telemetry().records().size());
                                      }));
        binder.addIndexer(std::function<std::shared_ptr<recordRef>(telemetryDataClass*, int64_t)>(&recordAt));
        if (writable)
            binder.addFunction("add", std::function<std::shared_ptr<recordRef>(telemetryDataClass*)>(
                                          [account](telemetryDataClass* t) {
                                              // Charged before the list grows: if the account
                                              // throws, the table is left as it was. Nothing in
                                              // this adapter gives the amount back.
                                              if (account)
                                                  account->charge(sizeof(record_t));
                                              record_t record{};
                                              record.clear();
                                              t->telemetry().records().push_back(record);
                                              // The new record sits at size - 1. push_back may
                                              // move all records in memory, but references a
                                              // script already holds stay usable because they
                                              // store indexes, not addresses.
                                              return recordAt(t, static_cast<int64_t>(t->telemetry().records().size()) - 1);
                                          }));
        // An empty table has no first index, so -1 is returned without asking beginIndex; last
        // does the same with endIndex.
        std::function<int32_t(telemetryDataClass*)> first = [](telemetryDataClass* t) {
            return t->telemetry().records().empty() ? -1 : t->beginIndex();
        };
        std::function<int32_t(telemetryDataClass*)> last = [](telemetryDataClass* t) {
            return t->telemetry().records().empty() ? -1 : t->endIndex();
        };
        // The script runs under the caller's writer token, handed on to the setters.
        if (writable) {
            // The value goes to startIndex as the script gave it, without a range check here.
            binder.addProperty("firstIndex", first, std::function<void(telemetryDataClass*, int32_t)>(
                                                        [held](telemetryDataClass* t, int32_t v) {
                                                            t->startIndex(v, held);
                                                        }));
        } else {
            binder.defineReadOnlyProperty("firstIndex", first);
        }
        binder.addFunction("spoints", std::function<idxSpecPoints*(telemetryDataClass*, int32_t)>(&specPointsOf));
        // These values are the case numbers in specPointsOf, so spoints(spHumi) arrives there as 1
        // and returns the humidity list.
        binder.defineConstant("spTemp", 0).defineConstant("spHumi", 1).defineConstant("spSpd", 2).defineConstant("spDir", 3);
        if (writable) {
            binder.addProperty("lastIndex", last, std::function<void(telemetryDataClass*, int32_t)>(
                                                      [held](telemetryDataClass* t, int32_t v) {
                                                          t->setEndIndex(v, held);
                                                      }));
        } else {
            binder.defineReadOnlyProperty("lastIndex", last);
        }
    }
    // A call of get returns two values to the script: the point and, through outArg, the index of
    // the record it belongs to.
    module.beginClass<idxSpecPoints>("specPoints")
        .addFunction<int32_t, LuaIntf::outArg<int32_t>>(
            "get", std::function<spespointExtData_t*(idxSpecPoints*, int32_t, int32_t&)>(
                       [](idxSpecPoints* points, int32_t index, int32_t& recordIndex) -> spespointExtData_t* {
                           // Set before the range check so that the second result is defined on a
                           // miss as well: get(-1) gives a null pointer and 0. Since 0 can also be
                           // a real record index, a script has to test the first result.
                           recordIndex = 0;
                           if (index < 0 || static_cast<size_t>(index) >= points->list().size())
                               return nullptr;
                           recordIndex = static_cast<int32_t>(points->list()[static_cast<size_t>(index)].first);
                           // The address of the entry in the list itself, so that in writable mode
                           // a change reaches the table. It is good only until the list is rebuilt
                           // or grows.
                           return &points->list()[static_cast<size_t>(index)].second;
                       }));
    // The last argument turns each variable into a read-only one when writable is false, so one
    // chain of calls serves both modes.
    module.beginClass<spespointExtData_t>("sPointInfo")
        .defineVariable("type", &spespointExtData_t::type, writable)
        .defineVariable("attr", &spespointExtData_t::attr, writable)
        .defineVariable("findCriteria", &spespointExtData_t::findCriteria, writable);
    bindParts(module, writable);
    bindRecord(module, writable);
    // Runs last and only describes; without an environment, or with documentation disabled, the
    // bindings above are already complete.
    if (env && env->isDocumentationEnabled())
        document(*env, data != nullptr, writable);
}

} // namespace lua_telemetry
