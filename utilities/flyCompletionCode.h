#pragma once
// Why a flight ended: recorded by the session, shown to the operator, written
// into the archive and as a single digit into outgoing messages.
#include "utilities/trString.h"

#include <string>

namespace kvBaseTypes {

enum flyCompletionCode : int {
    fccNone = 0,
    fccBalloonBreak = 1,
    fccBalloonIcing = 2,
    fccGasLeakage = 3,
    fccSignalLoss = 4,
    fccBatteryFailure = 5,
    fccGroundEquipmentFailure = 6,
    fccSignalInterference = 7,
    fccMeteosondeFailure = 8,
    fccPacketLoss = 9,
    fccInterruptedByOperator = 13,
    fccOtherReason = 30,
};

int flyCompletionCodeValue(flyCompletionCode code);
// The known code with that value, else fccNone.
flyCompletionCode flyCompletionCodeFromInt(int value);
// Translatable text of the code; "Unknown" for anything that is not a known code.
dt::trString flyCompletionCodeText(flyCompletionCode code);
// The first character of the code's decimal value ("1" for 13, "-" for -4).
std::string flyCompletionCodeDigit(flyCompletionCode code);

} // namespace kvBaseTypes
