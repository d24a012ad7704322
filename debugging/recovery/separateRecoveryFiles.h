#pragma once
// The separate files of a critical fault: every block as a file of its own,
// written on the fault's path and read back when the next process runs in
// recovery mode. Messages go to stderr only, as the fault path needs. Writing
// and restoring run under the controller's exclusive registry lock.
#include "debugging/recovery/appRecoveryCtl.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class recoveryOwner;

namespace kvRecovery {

// Every block of the applications as "<base or .>/<app id>/reco/<object>.<key>.bin"
// (appRecoveryCtl::_makeRecoveryDataName), each written whole or not at all,
// with a record of the set beside them ("saved.sum": each block's size and
// CRC-32) that says "pending" until the last block is in; false at the first
// that could not be written.
bool writeSeparateFiles(const std::string& base,
                        const std::vector<appRecoveryCtl::appRecord_t>& applications);

// Restores each block of the applications (of only, or of all when null) from
// its separate file and removes the file. result is false when a found file
// could not be restored. True when any block was restored.
bool restoreSeparateFiles(const std::string& base,
                          const std::vector<appRecoveryCtl::appRecord_t>& applications,
                          const recoveryOwner* only, bool& result);

// Why the set in the folder does not read back whole (its save was cut, a
// block is missing, shorter or longer, or fails its checksum); empty when it
// does, or when it has no record (an older version wrote it).
std::string separateSetFault(const std::string& folder);

// When the newest separate file in the folders was written; none when they hold none.
std::optional<std::filesystem::file_time_type> newestSeparateFile(const std::vector<std::string>& folders);
// Removes the separate files left in the folders, their record and what a cut save left.
void removeSeparateFiles(const std::vector<std::string>& folders);

} // namespace kvRecovery
