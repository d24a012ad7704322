#pragma once
// The prefly table of a session: the session options its configuration marks
// for the prefly page (label, value, caption), the value edited in place. The
// values stay in the session's options; the model keeps only the descriptor
// set, replaced as a whole by reload. QPreflyTableView routes double-click,
// space bar and Return to the model's special editor before the standard one.
#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>

namespace kvOptions {
class kvOptDescriptors;
}
namespace meteoSession {
class MeteoSessionController;
}

class qmodelPreflyData : public QAbstractTableModel {
    Q_OBJECT
public:
    enum column_t : int { colLabel = 0, colValue = 1, colCaption = 2, columnsTotal = 3 };
    // The option edited in its own dialog rather than in place.
    static constexpr const char* cloudsKey = "surface.clouds";

    explicit qmodelPreflyData(QObject* parent);
    ~qmodelPreflyData() override;

    void setSession(std::weak_ptr<meteoSession::MeteoSessionController> session);
    // Takes the session's prefly descriptors again.
    void reload();
    // Repaints the value column.
    void refresh();
    // Opens the special editor of the row's option; false when the option has
    // none (the standard editor applies).
    bool customEdit(const QModelIndex& index, QWidget* parent);
    // The dialog of the clouds row (parent, code in and out; true: accepted).
    // Without one the row is edited in place.
    using cloudEditor_t = std::function<bool(QWidget* parent, std::string& code)>;
    void setCloudEditor(cloudEditor_t editor) { cloudEditor_ = std::move(editor); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool inRange(const QModelIndex& index) const;

    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<kvOptions::kvOptDescriptors> descriptors_;
    cloudEditor_t cloudEditor_;
};

class QPreflyTableView : public QTableView {
    Q_OBJECT
public:
    QPreflyTableView();
    ~QPreflyTableView() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    bool customEdit(const QModelIndex& index);
};
