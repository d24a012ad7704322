#pragma once
// A recovery file: one zip archive of an application's blocks, written beside
// the file it replaces and then put in its place, and the check that tells a
// file that restores from a broken one.
#include "debugging/recovery/appRecoveryCtl.h"

#include <string>
#include <vector>

namespace kvRecovery {

class pieceDeflater;

// Writes the blocks of the records as the file fileName (level: 0 stores,
// 1..9 deflate, negative the default), with the shutdown note entry when
// shutdownNote is set; creates a missing folder. Why nothing was written, or
// empty when the file was written.
std::string writeRecoveryFile(const std::string& fileName,
                              const std::vector<appRecoveryCtl::appRecord_t>& snapshot, int level,
                              bool shutdownNote, pieceDeflater& deflater);

// Why the file is broken, as a log line tells it; empty when it is sound.
std::string recoveryFileFault(const std::string& path);

} // namespace kvRecovery
