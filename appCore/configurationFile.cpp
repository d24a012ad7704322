#include "appCore/configurationFile.h"

#include "logControl/processLogger.h"
#include "options/kvOptionsHolder.h"
#include "platform/fileSystem.h"
#include "utilities/pathUtils.h"
#include "utilities/timeUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

KV_LOG_GROUP("cfgFile", "Configuration file", 4);

namespace kvApp {

namespace {

constexpr auto privateFile = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::string folderOf(const std::string& appId) {
    return appId;
}

bool ensureFolder(const std::string& appId) {
    if (!kvUtils::createDirectories(kvUtils::withTrailingBackslash(folderOf(appId)), true)) {
        KVLOG_E << "Failed to create the configuration folder \"" << appId << "\"";
        return false;
    }
    return true;
}

// Moves a damaged file to a name of its own; the new name, empty when it stays.
std::string keepAside(const std::string& path) {
    const std::string base =
        path + ".damaged-" + kvUtils::timeFormat("%Y.%m.%d_%H-%M-%S", kvUtils::timeNow());
    constexpr int kMaxTries = 100;
    for (int n = 1; n <= kMaxTries; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (platform::renameNoReplace(path, name)) {
            std::error_code ec;
            std::filesystem::permissions(name, privateFile, ec);
            KVLOG_W << "Damaged configuration file \"" << path << "\" kept as \"" << name << "\"";
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    KVLOG_E << "Failed to keep the damaged configuration file \"" << path
            << "\" aside: " << std::strerror(errno);
    return {};
}

// Writes the holder to path + ".new", flushes it and renames it over path.
// With keepBackup the file at path (if any) first becomes the backup.
bool writeSafely(kvOptions::kvOptionsHolder& holder, const std::string& appId, bool keepBackup) {
    const std::string cfgPath = makeConfigurationPath(appId, false);
    const std::string bakPath = makeConfigurationPath(appId, true);
    const std::string newPath = cfgPath + ".new";

    if (!holder.saveToFile(newPath)) {
        KVLOG_E << "Failed to write the configuration to \"" << newPath << "\"";
        std::remove(newPath.c_str());
        return false;
    }
    if (!platform::syncToDisk(newPath, false)) {
        KVLOG_E << "Failed to flush \"" << newPath << "\" to disk: " << std::strerror(errno);
        std::remove(newPath.c_str());
        return false;
    }

    if (keepBackup) {
        std::error_code ec;
        // rename replaces an existing backup in one step, so there is always
        // a loadable file under one of the two names.
        if (std::filesystem::exists(cfgPath, ec)) {
            if (std::rename(cfgPath.c_str(), bakPath.c_str()) != 0)
                KVLOG_W << "Failed to keep \"" << cfgPath << "\" as the backup: " << std::strerror(errno);
            else
                std::filesystem::permissions(bakPath, privateFile, ec); // one written by an older version
        }
    }
    if (std::rename(newPath.c_str(), cfgPath.c_str()) != 0) {
        KVLOG_E << "Failed to put the new configuration in place as \"" << cfgPath
                << "\": " << std::strerror(errno);
        return false;
    }
    if (!platform::syncToDisk(folderOf(appId), true))
        KVLOG_W << "Failed to flush the configuration folder \"" << appId << "\"";
    return true;
}

} // namespace

std::string makeConfigurationPath(const std::string& appId, bool backup) {
    return appId + (backup ? "/options.bak" : "/options.cfg");
}

bool loadConfiguration(kvOptions::kvOptionsHolder* holder, const std::string& appId,
                       std::vector<std::string>* keptAside) {
    if (!holder)
        return false;
    if (appId.empty()) {
        KVLOG_E << "No application id: configuration not loaded";
        return false;
    }
    const std::string cfgPath = makeConfigurationPath(appId, false);
    if (holder->loadFromFile(cfgPath))
        return true;

    const std::string bakPath = makeConfigurationPath(appId, true);
    if (!holder->loadFromFile(bakPath)) {
        KVLOG_W << "Neither \"" << cfgPath << "\" nor \"" << bakPath << "\" could be loaded";
        // Left in place, the next save would make the configuration file the
        // backup and the one after it would replace it.
        for (const std::string& path : {cfgPath, bakPath}) {
            std::error_code ec;
            if (!std::filesystem::exists(path, ec))
                continue;
            std::string kept = keepAside(path);
            if (!kept.empty() && keptAside != nullptr)
                keptAside->push_back(std::move(kept));
        }
        return false;
    }
    KVLOG_W << "Configuration loaded from the backup \"" << bakPath << "\"";
    // So that the next start finds a configuration file again; the backup
    // stays as it is.
    if (ensureFolder(appId))
        writeSafely(*holder, appId, false);
    return true;
}

bool saveConfiguration(kvOptions::kvOptionsHolder* holder, const std::string& appId) {
    if (!holder)
        return false;
    if (appId.empty()) {
        KVLOG_E << "No application id: configuration not saved";
        return false;
    }
    if (!ensureFolder(appId))
        return false;
    if (!writeSafely(*holder, appId, true)) {
        KVLOG_E << "Failed to save the configuration to \"" << makeConfigurationPath(appId, false) << "\"";
        return false;
    }
    KVLOG_I << "Configuration saved to \"" << makeConfigurationPath(appId, false) << "\"";
    return true;
}

} // namespace kvApp
