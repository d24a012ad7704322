#pragma once
// The flag word of a flight state: each state of the fly-up state machine has a
// fixed word, and the controller keeps a dynamic word beside it; the current
// word (stateFlags of the empty id) is the two together. Readers test bits, not
// state ids.
#include <cstdint>

namespace meteoSession::sessionStates {

// ---- bits

inline constexpr uint32_t stReadyForLaunch = 0x00000100;     // the locator's tuner channel acts on it
inline constexpr uint32_t stInFlight = 0x00000200;           // completion prompt armed, report triggers
inline constexpr uint32_t stStoresLocalWeather = 0x00000400; // local weather readings are kept
inline constexpr uint32_t stHasFlightData = 0x00000800; // dynamic word only: set at launch and completion
inline constexpr uint32_t stMapDrawsFlight = 0x00001000;
inline constexpr uint32_t stTrackSpecialPoints =
    0x00002000; // special points follow each record to the stable end
inline constexpr uint32_t stCompleted = 0x00004000;
inline constexpr uint32_t stMayClearData = 0x00008000; // the telemetry may be cleared or recalculated
inline constexpr uint32_t stMayStopTask = 0x00020000;  // the session's task may be stopped
inline constexpr uint32_t stNotPreparing =
    0x00040000;                                       // every state but prep; no rule of the session tests it
inline constexpr uint32_t stMayLoadFile = 0x00080000; // a data file may be loaded into the session
inline constexpr uint32_t stOnGroundChecks =
    0x00100000; // prep, checked, ready; no rule of the session tests it
inline constexpr uint32_t stAcceptWithPosition = 0x00200000; // records with position and time are stored
inline constexpr uint32_t stAcceptAll = 0x00400000;          // every record is stored
inline constexpr uint32_t stPreparing = 0x00800000; // sonde information and surface data go to the options
inline constexpr uint32_t stPreFlight = 0x01000000; // the sonde's fly-out date overwrites the stored one

// ---- the word of each state

inline constexpr uint32_t stateWordPrep = stPreFlight | stPreparing | stAcceptAll | stAcceptWithPosition |
                                          stOnGroundChecks | stMayLoadFile | stMayStopTask | stMayClearData |
                                          stStoresLocalWeather;
inline constexpr uint32_t stateWordChecked =
    stPreFlight | stAcceptAll | stAcceptWithPosition | stOnGroundChecks | stNotPreparing | stMayStopTask;
inline constexpr uint32_t stateWordReady =
    stateWordChecked | stMayClearData | stStoresLocalWeather | stReadyForLaunch;
inline constexpr uint32_t stateWordFlyUp = stAcceptWithPosition | stNotPreparing | stTrackSpecialPoints |
                                           stMapDrawsFlight | stStoresLocalWeather | stInFlight;
inline constexpr uint32_t stateWordFalling = stateWordFlyUp;
inline constexpr uint32_t stateWordDone =
    stMayLoadFile | stNotPreparing | stMayStopTask | stCompleted | stMapDrawsFlight;

// The only bit of the dynamic word; no state carries it in its own word.
inline constexpr uint32_t dynamicWordBits = stHasFlightData;

static_assert(stateWordPrep == 0x01FA8400 && stateWordChecked == 0x01760000 && stateWordReady == 0x01768500 &&
              stateWordFlyUp == 0x00243600 && stateWordFalling == 0x00243600 && stateWordDone == 0x000E5000);
static_assert(((stateWordPrep | stateWordChecked | stateWordReady | stateWordFlyUp | stateWordDone) &
               dynamicWordBits) == 0);
// In flight the task must not be stopped; everywhere else it may.
static_assert((stateWordFlyUp & stMayStopTask) == 0 &&
              (stateWordPrep & stateWordChecked & stateWordReady & stateWordDone & stMayStopTask) != 0);
// Before launch every record is stored; in flight only those with position and time; none when done.
static_assert((stateWordPrep & stateWordChecked & stateWordReady & stAcceptAll) != 0 &&
              (stateWordFlyUp & (stAcceptAll | stAcceptWithPosition)) == stAcceptWithPosition &&
              (stateWordDone & (stAcceptAll | stAcceptWithPosition)) == 0);

} // namespace meteoSession::sessionStates
