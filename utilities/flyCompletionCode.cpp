#include "utilities/flyCompletionCode.h"

namespace kvBaseTypes {

namespace {

constexpr const char* textContext = "kvBaseTypes::flyCompletionCode";

struct codeEntry {
    flyCompletionCode code;
    const char* text;
};

constexpr codeEntry knownCodes[] = {
    {fccBalloonBreak, "Balloon break"},
    {fccBalloonIcing, "Balloon icing"},
    {fccGasLeakage, "Gas leakage or soaring balloon"},
    {fccSignalLoss, "Weak signal or signal loss"},
    {fccBatteryFailure, "Battery failure"},
    {fccGroundEquipmentFailure, "Ground equipment failure"},
    {fccSignalInterference, "Signal interference"},
    {fccMeteosondeFailure, "Meteosonde failure"},
    {fccPacketLoss, "Intensive packet loss"},
    {fccInterruptedByOperator, "Interrupted by operator"},
    {fccOtherReason, "Other reason"},
};

const codeEntry* findCode(int value) {
    for (const auto& e : knownCodes) {
        if (e.code == value)
            return &e;
    }
    return nullptr;
}

} // namespace

int flyCompletionCodeValue(flyCompletionCode code) {
    return static_cast<int>(code);
}

flyCompletionCode flyCompletionCodeFromInt(int value) {
    const codeEntry* e = findCode(value);
    return e ? e->code : fccNone;
}

dt::trString flyCompletionCodeText(flyCompletionCode code) {
    const codeEntry* e = findCode(static_cast<int>(code));
    return dt::trString(e ? e->text : "Unknown", textContext);
}

std::string flyCompletionCodeDigit(flyCompletionCode code) {
    return std::to_string(static_cast<int>(code)).substr(0, 1);
}

} // namespace kvBaseTypes
