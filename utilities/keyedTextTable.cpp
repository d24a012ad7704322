#include "utilities/keyedTextTable.h"

namespace zmDecoders {

void keyedTextTable::clear() {
    entries_.clear();
    ++changeCounter_;
}

void keyedTextTable::setText(int32_t key, const std::string& text) {
    ++changeCounter_;
    for (auto& entry : entries_)
        if (entry.first == key) {
            entry.second = text;
            return;
        }
    entries_.emplace_back(key, text);
}

bool keyedTextTable::getText(int32_t key, std::string& out) const {
    for (const auto& entry : entries_)
        if (entry.first == key) {
            out = entry.second;
            return true;
        }
    return false;
}

bool keyedTextTable::changedSince(int32_t& seen) const {
    if (seen == changeCounter_)
        return false;
    seen = changeCounter_;
    return true;
}

} // namespace zmDecoders
