#pragma once
// The type names of the hardware components: how the log writer and the
// simulators identify a component's records, and how the status page knows it.
namespace hardware {

inline constexpr const char* componentTypeFan = "fan";
inline constexpr const char* componentTypeSerialPort = "spport";
inline constexpr const char* componentTypePowerLine = "pwrline";
inline constexpr const char* componentTypeTelemetryView = "telev";
// Tuners and locators.
inline constexpr const char* componentTypeTuner = "tunerbase";
inline constexpr const char* componentTypeTunerChannel = "tunerChannel";

} // namespace hardware
