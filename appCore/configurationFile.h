#pragma once
// The application's configuration file: where it lives, loading it at
// start-up with a fall-back to the backup, and saving it without ever leaving
// a half-written file. The new content goes to "<cfg>.new", is flushed to
// disk and only then renamed over the configuration file; the previous
// configuration file becomes the backup. The files are readable by their
// owner only: options hold secrets such as the proxy password.
#include <string>
#include <vector>

namespace kvOptions {
class kvOptionsHolder;
}

namespace kvApp {

// appId + "/options.bak" when backup is set, else appId + "/options.cfg".
std::string makeConfigurationPath(const std::string& appId, bool backup);

// Loads the configuration file into the holder, or failing that the backup;
// after a load from the backup the configuration file is rewritten from the
// holder at once (its result ignored). False without a holder, with an empty
// id, or when neither file loads. When neither loads, each of the two that is
// there (damaged) is kept aside as "<name>.damaged-<start time>", with "-2",
// "-3", ... when that name is taken, so that no later save replaces it; the
// new names are appended to keptAside.
bool loadConfiguration(kvOptions::kvOptionsHolder* holder, const std::string& appId,
                       std::vector<std::string>* keptAside = nullptr);

// Writes the holder to the configuration file, creating the application
// folder (open to its owner only) when it is missing; the previous
// configuration file becomes the backup. True only when the new content is in
// place under the configuration file's name. A failure is logged; the
// configuration file and the backup are left as they were when the new
// content could not be written.
bool saveConfiguration(kvOptions::kvOptionsHolder* holder, const std::string& appId);

} // namespace kvApp
