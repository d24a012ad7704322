#pragma once
// Status texts addressed by integer keys, with a change counter so that a
// reader polling a copy can tell whether anything changed since its last
// look. A plain value without a lock: its owner guards it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zmDecoders {

class keyedTextTable {
public:
    // Every call counts as a change, also on an empty table.
    void clear();
    // Replaces the text of the key or appends it; always a change.
    void setText(int32_t key, const std::string& text);
    // The first entry of the key; false leaves out untouched.
    bool getText(int32_t key, std::string& out) const;
    // False when the counter equals seen; else seen takes the counter.
    bool changedSince(int32_t& seen) const;

    int32_t changeCounter() const { return changeCounter_; }
    const std::vector<std::pair<int32_t, std::string>>& entries() const { return entries_; }

private:
    int32_t changeCounter_ = 0;
    std::vector<std::pair<int32_t, std::string>> entries_; // in order of first insertion
};

} // namespace zmDecoders
