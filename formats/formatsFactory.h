#pragma once
// The one registry of file and message formats: the built-in formats in a
// fixed order, then the formats registered while the program runs (scripted
// formats). Every save or load asks it for a fresh format object by id or by
// file name; lists walk it by index. Lookups that find nothing give an empty
// object or the base descriptor (empty id), never an error.
#include "formats/formatBase.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvApp {
class kvAppConfiguration;
}

namespace formats {

class formatsFactory {
public:
    // The configuration tree that gets a table for each registered format, read
    // when one registers; empty (or giving null): no tables.
    using configurationSource_t = std::function<std::shared_ptr<kvApp::kvAppConfiguration>()>;
    explicit formatsFactory(configurationSource_t configuration);
    formatsFactory(const formatsFactory&) = delete;
    formatsFactory& operator=(const formatsFactory&) = delete;

    // Ids compare byte for byte.
    std::unique_ptr<formatBase> makeFormat(const std::string& id) const;
    // By the extension of the path's last component, in any letter case; with
    // loadableOnly a format that cannot load is passed over.
    std::unique_ptr<formatBase> makeFormatForFile(const std::string& path, bool loadableOnly) const;
    size_t count() const;
    size_t registeredCount() const;
    // Copies; the base descriptor for an index or id nothing has.
    fmtBasicInfo_t getInfoByIndex(size_t index) const;
    fmtBasicInfo_t getInfoById(const std::string& id) const;
    // Every built-in format declares its options of the session.
    void registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) const;
    // False for an empty id or one a format already answers to; a registered
    // format gets its configuration table in the application tree.
    bool registerFormat(std::shared_ptr<fmtBasicInfo_t> info);
    // Drops the format's own configuration table (the others stay), then the
    // format; false when it was not registered.
    bool unregisterFormat(const fmtBasicInfo_t* info);

private:
    // The factory of the first registered descriptor the test accepts; empty when none.
    fmtBasicInfo_t::factory_t findRegistered(const std::function<bool(const fmtBasicInfo_t&)>& test) const;

    const configurationSource_t configuration_;
    std::vector<const fmtBasicInfo_t*> builtIns_;
    mutable std::mutex mutex_; // guards registered_
    std::vector<std::shared_ptr<fmtBasicInfo_t>> registered_;
};

} // namespace formats
