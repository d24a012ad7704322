#include "gui/widgets/hwPanels/locator/sunChart.h"

#include "gui/widgets/guiWidgets/drawnings/drawSource.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "utilities/sunFollowTable.h"

#include <cstdint>

namespace {

// Design palette entries of the chart's two tracks.
constexpr uint64_t locatorTrackColor = 0;
constexpr uint64_t sunTrackColor = 1;
constexpr double trackWidth = 2.2;

class sunTableHold final : public drawDataHold {
public:
    explicit sunTableHold(std::shared_ptr<const tables::sunFollowTable> table) : table_(std::move(table)) {}

private:
    std::shared_ptr<const tables::sunFollowTable> table_;
};

drawSource_t sunTableSource(const std::shared_ptr<tables::sunFollowTable>& table, const char* xCode,
                            const char* yCode, uint64_t color) {
    drawSource_t source;
    source.getData = [table](const kvBaseTypes::descriptedStrVectorIface*& out) -> drawDataHolder_t {
        out = &table->rows();
        return std::make_shared<sunTableHold>(table);
    };
    source.getRevision = [table] { return static_cast<int>(table->changeCounter()); };
    source.xColumn = *table->rows().findDescriptor(xCode);
    source.yColumn = *table->rows().findDescriptor(yCode);
    source.setColorIndex(color);
    source.setLineWidth(trackWidth);
    return source;
}

} // namespace

namespace sunChart {

void addTracks(simpleDrawingWidget& chart, const std::shared_ptr<tables::sunFollowTable>& table) {
    chart.addSource(sunTableSource(table, "locAzS", "locElS", locatorTrackColor));
    chart.addSource(sunTableSource(table, "sunAz", "sunEl", sunTrackColor));
}

} // namespace sunChart
