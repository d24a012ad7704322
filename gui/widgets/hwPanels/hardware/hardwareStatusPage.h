#pragma once
// The state of one hardware set's components: a title naming the set and one
// status tile per power line, serial port, fan or telemetry view the set
// lists, in the order the tiles were first made. The main window's status
// pane stacks one page per set and shares its height among them by their
// tiles (sharedHeight).
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>

class QLabel;
class QVBoxLayout;
class compStatSimpleBase;

namespace hardware {
class zmBaseStationHardware;
class hwComponentBase;
} // namespace hardware

class hardwareStatusPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int heightLimit = 300;

    hardwareStatusPage(QWidget* parent, std::weak_ptr<hardware::zmBaseStationHardware> hardware);

    // Brings the tiles in line with the set's components and refreshes them.
    void refresh();
    // Tiles counted by the last refresh.
    int tilesCount() const { return tiles_; }
    // What the page needs besides its tiles' rows.
    int fixedPartHeight() const;

    // A page's height when pages share a view: its fixed part and its share
    // of what the fixed parts leave, by tiles, at most heightLimit.
    static int sharedHeight(int fixedPart, int tiles, int viewHeight, int fixedPartsSum, int tilesSum);

    // Null when the set was gone at construction.
    QLabel* title() const { return title_; }
    // Null when the key has no tile (never made, or dropped).
    compStatSimpleBase* tile(const std::string& key) const;
    size_t knownComponents() const { return tilesByKey_.size(); }
    static std::string keyOf(const hardware::hwComponentBase& component);

private:
    const std::weak_ptr<hardware::zmBaseStationHardware> hardware_;
    QVBoxLayout* layout_ = nullptr;
    QLabel* title_ = nullptr;
    // An entry whose tile was dropped stays, with no tile.
    std::unordered_map<std::string, compStatSimpleBase*> tilesByKey_;
    int tiles_ = 0;
};
