#include "luascript/scriptLibrary.h"

#include "appCore/kvApplication.h"
#include "logControl/processLogger.h"
#include "luascript/exec/scriptExecContext.h"
#include "options/kvOptionsHolder.h"

namespace luascript {

namespace {
const std::string countKey = "slib.count";
std::string uidKey(int32_t index) {
    return "slib.uid" + std::to_string(index);
}
} // namespace

scriptLibrary::scriptLibrary(std::shared_ptr<kvOptions::optionsInterface> options) : options_(std::move(options)) {
    load();
}

std::shared_ptr<kvApp::scriptLibraryServices> scriptLibrary::make(kvApp::kvApplication& app) {
    return std::make_shared<scriptLibrary>(app.getOptions());
}

void scriptLibrary::load() {
    const int64_t stored = options_->getLLongOr(countKey, 0);
    if (stored < 0 || stored > maxEntries) {
        KVLOG_AT(execLogGroup(), ::kvLog::error, nullptr)
            << "Script library count " << stored << " out of range; the library is empty";
        entries_.clear();
        return;
    }
    entries_.resize(static_cast<size_t>(stored));
    for (int32_t i = 0; i < static_cast<int32_t>(entries_.size()); ++i) {
        scriptLibEntry_t& entry = entries_[i];
        entry.uid = options_->getStringOr(uidKey(i), "");
        entry.moduleName = options_->getStringOr("slib.name." + entry.uid, "");
        entry.readableName = options_->getStringOr("slib.readable." + entry.uid, "");
    }
}

int32_t scriptLibrary::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(entries_.size());
}

scriptLibEntry_t scriptLibrary::getByIndex(int32_t index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int32_t>(entries_.size()))
        return {};
    return entries_[index];
}

scriptLibEntry_t scriptLibrary::findByUid(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    for (const scriptLibEntry_t& entry : entries_)
        if (entry.uid == uid)
            return entry;
    return {};
}

scriptLibEntry_t scriptLibrary::findByModuleName(const std::string& moduleName) const {
    std::lock_guard lock(mutex_);
    for (const scriptLibEntry_t& entry : entries_)
        if (entry.moduleName == moduleName)
            return entry;
    return {};
}

std::string scriptLibrary::getScriptText(const std::string& uid) const {
    return options_->getStringOr("slib.text." + uid, "");
}

void scriptLibrary::setScriptText(const std::string& uid, const std::string& text) {
    options_->setString("slib.text." + uid, text, false);
}

void scriptLibrary::saveEntry(int32_t index) {
    if (index >= 0) {
        const scriptLibEntry_t& entry = entries_[index];
        options_->setString(uidKey(index), entry.uid, false);
        options_->setString("slib.name." + entry.uid, entry.moduleName, false);
        options_->setString("slib.readable." + entry.uid, entry.readableName, false);
        return;
    }
    if (index == -1)
        for (int32_t i = 0; i < static_cast<int32_t>(entries_.size()); ++i)
            saveEntry(i);
    if (index == -1 || index == -2)
        options_->setLLong(countKey, static_cast<int64_t>(entries_.size()));
}

void scriptLibrary::addOrUpdate(const scriptLibEntry_t& entry, const std::string& text) {
    if (entry.uid.empty())
        return;
    std::lock_guard lock(mutex_);
    bool found = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].uid == entry.uid) {
            entries_[i] = entry;
            saveEntry(static_cast<int32_t>(i));
            found = true;
            break;
        }
    }
    if (!found) {
        entries_.push_back(entry);
        saveEntry(static_cast<int32_t>(entries_.size() - 1));
        saveEntry(-2);
    }
    // The editor renames an entry by passing its uid as the text.
    if (text != entry.uid)
        setScriptText(entry.uid, text);
}

bool scriptLibrary::remove(const std::string& uid) {
    if (uid.empty())
        return false;
    std::lock_guard lock(mutex_);
    bool removed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->uid == uid) {
            // Exactly this key: another uid may begin with this one.
            options_->removeKey("slib.text." + uid);
            it = entries_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        saveEntry(-1);
    return removed;
}

} // namespace luascript
