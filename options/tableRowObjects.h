#pragma once
// Objects kept in step with the rows of a table option: each row names one
// object by its uid. A resync makes the objects of uids new to the list, keeps
// those whose uid is still in a row and hands back those whose row went, so
// that the caller drops their options and destroys them where it likes.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvOptions {

class optionsInterface;
class tableDescriptorHandlerStd;

// The text of a row's cell as stored in source; false when source holds no
// such cell (the handler would make a missing cell, so its presence is asked
// of the options first).
bool storedCellText(optionsInterface* source, tableDescriptorHandlerStd& table, const std::string& column,
                    int row, std::string& text);

// Walks rows 0 .. rows - 1. readRow(row, uid) gives a row's uid; false or an
// empty uid skips the row. make(row, uid) gives the new entry of a uid not yet
// in list, or nothing (then nothing is listed for it). An uid listed twice
// keeps its first entry. New entries go to the end in row order, kept ones
// keep their order; the entries no row names any more are returned.
template <typename Entry, typename UidOf, typename ReadRow, typename Make>
std::vector<Entry> syncWithRows(std::vector<Entry>& list, int rows, const UidOf& uidOf,
                                const ReadRow& readRow, const Make& make) {
    std::unordered_map<std::string, size_t> byUid;
    byUid.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        byUid.emplace(uidOf(list[i]), i);
    std::vector<bool> named(list.size(), false);
    for (int row = 0; row < rows; ++row) {
        std::string uid;
        if (!readRow(row, uid) || uid.empty())
            continue;
        if (const auto found = byUid.find(uid); found != byUid.end()) {
            named[found->second] = true;
            continue;
        }
        std::optional<Entry> made = make(row, uid);
        if (!made)
            continue;
        byUid.emplace(uid, list.size());
        list.push_back(std::move(*made));
        named.push_back(true);
    }
    std::vector<Entry> kept;
    std::vector<Entry> gone;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        (named[i] ? kept : gone).push_back(std::move(list[i]));
    list.swap(kept);
    return gone;
}

} // namespace kvOptions
