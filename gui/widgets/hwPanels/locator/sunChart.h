#pragma once
// The sun chart of the locator service window: the locator's track, shifted
// by the operator's offsets, against the sun's track, both read from the
// sun-follow table the recording fills.
#include <memory>

class simpleDrawingWidget;
namespace tables {
class sunFollowTable;
}

namespace sunChart {

// The chart keeps the table alive while it reads the rows.
void addTracks(simpleDrawingWidget& chart, const std::shared_ptr<tables::sunFollowTable>& table);

} // namespace sunChart
