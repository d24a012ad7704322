#include "gui/widgets/hwPanels/hardware/hardwareStatusPage.h"

#include "gui/widgets/hwPanels/hardware/compStatComPort.h"
#include "gui/widgets/hwPanels/hardware/compStatFan.h"
#include "gui/widgets/hwPanels/hardware/compStatPowerline.h"
#include "gui/widgets/hwPanels/hardware/compStatTelemetryViewer.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/hwComponents/hwComponentTypes.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

template <class Tile>
compStatSimpleBase* make(QWidget* parent, const std::shared_ptr<hardware::hwComponentBase>& component) {
    return new Tile(parent, component);
}

// The tile of a component kind; none for kinds the page does not show.
compStatSimpleBase* makeTile(QWidget* parent, const std::shared_ptr<hardware::hwComponentBase>& component) {
    using maker_t = compStatSimpleBase* (*)(QWidget*, const std::shared_ptr<hardware::hwComponentBase>&);
    static const struct {
        const char* type;
        maker_t maker;
    } kinds[] = {
        {hardware::componentTypePowerLine, make<compStatPowerline>},
        {hardware::componentTypeSerialPort, make<compStatComPort>},
        {hardware::componentTypeFan, make<compStatFan>},
        {hardware::componentTypeTelemetryView, make<compStatTelemetryViewer>},
    };
    const std::string type = component->getClassName();
    for (const auto& kind : kinds)
        if (type == kind.type)
            return kind.maker(parent, component);
    return nullptr;
}

} // namespace

hardwareStatusPage::hardwareStatusPage(QWidget* parent, std::weak_ptr<hardware::zmBaseStationHardware> hardware)
    : QWidget(parent), hardware_(std::move(hardware)) {
    layout_ = new QVBoxLayout(this);
    const auto set = hardware_.lock();
    if (!set)
        return;
    title_ = new QLabel(tr("Hardware components status for \"%1\":")
                            .arg(QString::fromStdString(set->getDescription(true))),
                        this);
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->addWidget(title_);
}

std::string hardwareStatusPage::keyOf(const hardware::hwComponentBase& component) {
    return component.getClassName() + ":" + component.getName();
}

compStatSimpleBase* hardwareStatusPage::tile(const std::string& key) const {
    const auto entry = tilesByKey_.find(key);
    return entry == tilesByKey_.end() ? nullptr : entry->second;
}

void hardwareStatusPage::refresh() {
    const auto set = hardware_.lock();
    if (!set)
        return;
    set->sortComponents();
    tiles_ = 0;
    // The list may change between the calls: at worst an index is skipped or empty.
    for (size_t i = 0; i < set->getComponentsCount(); ++i) {
        const auto component = set->getComponent(i).lock();
        if (!component)
            continue;
        compStatSimpleBase*& tile = tilesByKey_[keyOf(*component)];
        if (!tile) {
            tile = makeTile(this, component);
            if (tile)
                layout_->addWidget(tile, 0);
        }
        if (!tile)
            continue;
        ++tiles_;
        // A tile whose graph found its component object gone makes way for
        // the tile of the object now listed under its key, at the next refresh.
        if (!tile->refresh()) {
            tile->deleteLater();
            tile = nullptr;
        }
    }
}

int hardwareStatusPage::fixedPartHeight() const {
    // The title's hint is its height once laid out, and already before.
    return layout_->spacing() * (tiles_ + 2) + (title_ ? title_->sizeHint().height() : 0);
}

int hardwareStatusPage::sharedHeight(int fixedPart, int tiles, int viewHeight, int fixedPartsSum, int tilesSum) {
    if (tilesSum < 1)
        return fixedPart;
    const int height = fixedPart + tiles * (viewHeight - fixedPartsSum) / tilesSum;
    return std::clamp(height, 0, heightLimit);
}
