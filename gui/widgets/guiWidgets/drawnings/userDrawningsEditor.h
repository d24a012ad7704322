#pragma once
// The operator's own charts of a session: a chart is a named graph with one or
// more curves, each plotting one telemetry column against another. The modal
// editor creates or changes one definition; userDrawningsWidget shows, stores
// and loads them.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QToolBar;
class simpleDrawingWidget;

namespace meteoSession {
class MeteoSessionController;
}

struct userDrawningSeries_t {
    std::string xCode;
    std::string yCode;
    int64_t colorIndex = 0;
    double lineWidth = 0.0;
    int lineStyle = 0; // a Qt::PenStyle
};

struct userDrawning_t {
    std::vector<userDrawningSeries_t> series;
    std::string name;
    // 8 random characters; empty for a chart not created yet.
    std::string uid;
    // The graph that shows the chart; owned by its tab. Null in a copy handed to the editor.
    simpleDrawingWidget* widget = nullptr;
};

class userDrawningsEditor : public QDialog {
    Q_OBJECT
public:
    // Application option keys of the dialog's size.
    static constexpr const char* widthKey = "drawnEd.sz.w";
    static constexpr const char* heightKey = "drawnEd.sz.h";

    userDrawningsEditor(QWidget* parent, std::shared_ptr<meteoSession::MeteoSessionController> session);
    ~userDrawningsEditor() override;

    // Runs the dialog on the definition; true (and the definition changed)
    // when the operator pressed OK. The dialog's size is stored either way.
    bool editDefinition(userDrawning_t& definition);

    // ---- for tests
    QTableWidget* table() const { return seriesTable; }
    QLineEdit* nameField() const { return nameEdit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill(const userDrawning_t& definition);
    void writeBack(userDrawning_t& definition) const;
    void addSeriesRow(int row, const userDrawningSeries_t& series);
    // Widens the colour and line columns to their widest box, and the dialog's
    // least width to what shows the axis boxes' chosen names whole.
    void fitBoxColumns();
    // The width an axis box needs to show its chosen name whole (a usual one).
    static int axisBoxWidth(QComboBox& box);
    QComboBox* columnChooser(const std::string& code) const;
    void storeSize();

    userDrawning_t* definition = nullptr;
    QToolBar* seriesToolBar = nullptr;
    QTableWidget* seriesTable = nullptr;
    QLineEdit* nameEdit = nullptr;
    bool accepted = false;
    std::shared_ptr<meteoSession::MeteoSessionController> ownerSession;
};
