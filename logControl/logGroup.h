#pragma once
// Log groups: one named level switch per source unit, all kept in one
// process-wide registry so the log configuration can list and tune them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class logGroup_t {
public:
    logGroup_t(std::string code, std::string title, int32_t level);
    ~logGroup_t();
    logGroup_t(const logGroup_t&) = delete;
    logGroup_t& operator=(const logGroup_t&) = delete;

    const std::string& code() const { return code_; }
    const std::string& title() const { return title_; }
    int32_t level() const { return level_.load(std::memory_order_relaxed); }
    int32_t defaultLevel() const { return defaultLevel_; }
    void setLevel(int32_t level) { level_.store(level, std::memory_order_relaxed); }

private:
    // Read by every logging thread, written by the GUI thread.
    std::atomic<int32_t> level_;
    int32_t defaultLevel_;
    std::string code_;
    std::string title_;
};

class logGroupsRegistry {
public:
    // In registration order.
    const std::vector<logGroup_t*>& groups() const { return groups_; }
    // Exact, case-sensitive match; null when no group has the code.
    logGroup_t* find(const std::string& code) const;
    // Refuses (returns false, reports on stderr) a code already registered.
    bool add(logGroup_t* group);
    void remove(logGroup_t* group);

private:
    std::vector<logGroup_t*> groups_;
};

// Created on first use, so groups of any static-initialisation order find it.
logGroupsRegistry& logGroups();
