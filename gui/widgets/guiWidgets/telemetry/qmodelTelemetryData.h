#pragma once
// The table model of a session's telemetry records (mode 0) or local weather
// readings (mode 1). The decoder worker writes the records, so the model keeps
// no copies: it asks the telemetry table for the row count and each cell's
// text while the view paints, and learns of new data by polling the table's
// change counter while its view is visible.
//
// The shown columns are kept in the session's options under the options
// prefix P: P.colcount, P.col.<n>mn (field code), P.col.<n>cw (width).
#include "utilities/describedVector.h"

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QTableView;

namespace kvOptions {
class kvOptionsLinkedCollection;
}
namespace meteoSession {
class MeteoSessionController;
class telemetryDataClass;
} // namespace meteoSession

class qmodelTelemetryData : public QAbstractTableModel {
    Q_OBJECT
public:
    enum mode_t : int { modeRecords = 0, modeLocalWeather = 1 };
    static constexpr int pollIntervalMs = 100;
    // Named colours of the design that mark the start and the final row.
    static constexpr size_t startRowColor = 7;
    static constexpr size_t finalRowColor = 8;

    struct columnInfo_t {
        kvBaseTypes::zmFieldDescriptorStruct field;
        QString caption;
        int width = -1; // as stored; the model does not apply it
    };

    explicit qmodelTelemetryData(int mode);
    ~qmodelTelemetryData() override;

    void setSession(std::weak_ptr<meteoSession::MeteoSessionController> session);
    // Stores the prefix and loads the column set stored under it.
    void setOptionsPrefix(const std::string& prefix);
    const std::string& optionsPrefix() const { return prefix_; }
    // The view whose visibility gates the polling; not owned.
    void setView(QTableView* view) { view_ = view; }
    QTableView* view() const { return view_; }

    // The described table the model shows, resolved on first use from the
    // argument or the model's own telemetry table; null without either.
    const kvBaseTypes::descriptedStrVectorIface* dataVector(const meteoSession::telemetryDataClass* data = nullptr);
    bool hasColumn(const std::string& name) const;
    // Inserts the column before position (the column count appends) or hides
    // every column of that name (never the last one); stores the set when
    // anything changed.
    void toggleColumn(const std::string& name, bool show, int position);
    const std::vector<columnInfo_t>& columns() const { return columns_; }
    // Tells the view that every cell and the row count may have changed.
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

public slots:
    void onUpdTmr();

private:
    // The session's options when the column set can be kept there; null otherwise.
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> columnOptions() const;
    void loadColumns();
    void saveColumns();
    columnInfo_t makeColumn(const kvBaseTypes::zmFieldDescriptorStruct& field, int width) const;
    std::string columnKey(size_t n, const char* suffix) const;

    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    QTimer updateTimer_;
    // Not owned: sessions and their tables outlive the GUI.
    meteoSession::telemetryDataClass* telemetry_ = nullptr;
    int lastChange_ = -1;
    std::string prefix_;
    std::vector<columnInfo_t> columns_;
    const int mode_;
    const kvBaseTypes::descriptedStrVectorIface* dataVector_ = nullptr;
    QTableView* view_ = nullptr;
};
