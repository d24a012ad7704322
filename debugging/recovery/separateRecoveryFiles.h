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
// (appRecoveryCtl::_makeRecoveryDataName); false at the first that could not be written.
bool writeSeparateFiles(const std::string& base,
                        const std::vector<appRecoveryCtl::appRecord_t>& applications);

// Restores each block of the applications (of only, or of all when null) from
// its separate file and removes the file. result is false when a found file
// could not be restored. True when any block was restored.
bool restoreSeparateFiles(const std::string& base,
                          const std::vector<appRecoveryCtl::appRecord_t>& applications,
                          const recoveryOwner* only, bool& result);

// When the newest separate file in the folders was written; none when they hold none.
std::optional<std::filesystem::file_time_type> newestSeparateFile(const std::vector<std::string>& folders);
// Removes the separate files left in the folders.
void removeSeparateFiles(const std::vector<std::string>& folders);

} // namespace kvRecovery
