#pragma once
// A table-valued option on a configuration page: the model asks the
// option's table handler for counts, captions and cell texts; the view sends
// Return, Space and a double click to the handler's row editor before any
// in-place editor; the tool bar offers the add, edit, up, down and remove
// actions that the option's access mask allows, named beside their icons
// where the names fit and by their icons and tool tips where they do not. None of them keeps rows:
// every change goes through the handler, and the model then announces the
// whole table as changed. GUI thread only.
#include <QAbstractTableModel>
#include <QTableView>
#include <QToolBar>

#include <memory>
#include <vector>

class QToolButton;
class qOptionsTableToolBar;

namespace kvOptions {
class kvOptionDescriptor;
class tableDescriptorHandlerBase;
} // namespace kvOptions

class qmodelTableOptionEditor : public QAbstractTableModel {
    Q_OBJECT
public:
    // The view's minimum height follows the row count at this moment: between
    // 4 and 10 rows of the default section size.
    qmodelTableOptionEditor(std::shared_ptr<kvOptions::tableDescriptorHandlerBase> handler, QObject* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Cells are never written through the model.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Every cell and the layout changed.
    void refreshAll();

public slots:
    void customEditingRequest(const QModelIndex& index, bool& edited);

private:
    std::shared_ptr<kvOptions::tableDescriptorHandlerBase> handler_;
};

class qOptionsTableView : public QTableView {
    Q_OBJECT
public:
    qOptionsTableView();
    ~qOptionsTableView() override;

    void setToolBar(qOptionsTableToolBar* bar);
    qOptionsTableToolBar* toolBar() const { return toolBar_; }
    // One editing attempt: the handler's row editor, then the whole model
    // refreshed; true when the row was changed.
    bool requestCustomEdit(const QModelIndex& index);
    // Each column wants its width and gives way down to its longest word;
    // where the words do not all fit, the shorter keep theirs and the longer
    // give way down to their least (a title's room, as the caller gives it):
    // the view's width is shared so that no column runs past it, the last
    // taking what is left. Without these the header's own resize mode shares
    // it. Either way a cell wraps its text and its row grows to it.
    void setColumnWidths(std::vector<int> wanted, std::vector<int> least);
    void setModel(QAbstractItemModel* model) override;

signals:
    void customEditingRequest(const QModelIndex& index, bool& edited);
    void afterEditing();

public slots:
    void selectionChangedSl(const QItemSelection&, const QItemSelection&);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void doItemsLayout() override;

private:
    // The columns fitted to the viewport's width, the rows to their cells.
    void fitColumns();
    void fitColumnsTo(int room);
    // The least width in which every cell of the column breaks its text between words only.
    int longestWordWidth(int column) const;

    qOptionsTableToolBar* toolBar_ = nullptr;
    std::vector<int> wanted_;
    std::vector<int> least_;
    bool fitting_ = false;
};

class qOptionsTableToolBar : public QToolBar {
    Q_OBJECT
public:
    // Property of each button holding its action code.
    static constexpr const char* actionProperty = "act";

    explicit qOptionsTableToolBar(std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor);

    // A button only for an action the option's access mask allows.
    void addButton(const QString& iconPath, uint64_t code);
    // The view's current row; -1 without a view or a valid current index.
    int currentRow() const;
    void updateButtons();
    void setView(QAbstractItemView* view);
    const std::vector<QToolButton*>& buttons() const { return buttons_; }

public slots:
    void clickBtn();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<kvOptions::tableDescriptorHandlerBase> handler() const;
    // Names beside the icons while every button fits so, icons alone otherwise.
    void fitButtons();

    std::vector<QToolButton*> buttons_;
    QAbstractItemView* view_ = nullptr;
    std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor_;
};
