#include "formats/fmtMaxWindList.h"

#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace formats {

void fmtMaxWindList_t::sort(uint32_t kind) {
    const auto& levels = table_->levels;
    auto level = [&](const fmtMaxWindItem_t& item) -> const fmtPreparedLevel_t& {
        return levels[item.levelIndex];
    };
    if (kind == tableFM35) {
        auto better = [&](const fmtMaxWindItem_t& a, const fmtMaxWindItem_t& b) {
            const double sa = std::round(level(a).windSpeed.value);
            const double sb = std::round(level(b).windSpeed.value);
            return sa > sb || (sa == sb && std::round(level(a).height) < std::round(level(b).height));
        };
        // Only a maximum wind proper moves ahead of what stands at a position.
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = i + 1; j < items.size(); ++j)
                if (items[j].isMaxWind && better(items[j], items[i]))
                    std::swap(items[i], items[j]);
    } else if (kind == tableBufr) {
        std::stable_sort(items.begin(), items.end(),
                         [&](const fmtMaxWindItem_t& a, const fmtMaxWindItem_t& b) {
                             return level(a).height < level(b).height;
                         });
    }
    topMark = !items.empty() && !levels.empty() && items.front().levelIndex == levels.size() - 1;
}

size_t fmtMaxWindList_t::countMaxMarked() const {
    return static_cast<size_t>(std::count_if(items.begin(), items.end(),
                                             [](const fmtMaxWindItem_t& item) { return item.isMaxWind; }));
}

} // namespace formats
