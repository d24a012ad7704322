#pragma once
// The "Hardware selector": the devices a hardware set's tuner found on the
// network, three lines and a paired/unpaired icon each, refreshed three times
// a second; the operator pairs with one and selects it.
#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

class QAction;
class QListWidget;
class QPushButton;

namespace hardware {
class hwTunerBase;
}

class availableTunersListWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int modeSelector = 1;
    static constexpr int uidRole = 20;
    static constexpr int generationRole = 21;
    static constexpr int refreshMs = 333;

    // The uid the operator selected; empty after Cancel or without a tuner.
    static std::string selectTuner(std::shared_ptr<hardware::hwTunerBase> tuner, int mode);

    availableTunersListWindow(std::shared_ptr<hardware::hwTunerBase> tuner, QWidget* parent, int mode);

    void refreshList();
    const std::string& result() const { return result_; }
    QListWidget* deviceList() const { return list_; }
    QAction* pairAction() const { return pair_; }
    QPushButton* selectButton() const { return select_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void clickedBtnSelect(bool checked = false);
    void clickedBtnCancel(bool checked = false);
    void clickedPair(bool checked = false);
    void onUpdTmr();

private:
    std::string selectedUid() const;

    std::shared_ptr<hardware::hwTunerBase> tuner_;
    int mode_;
    QListWidget* list_ = nullptr;
    QAction* pair_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int generation_ = 0;
    QTimer timer_;
    std::string result_;
};
