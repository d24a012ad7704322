#pragma once
// The program's modal message box: an icon, a text and a row of buttons, each
// returning a fixed code or running a function that returns it. Every error
// box and question of the GUI uses it instead of the toolkit's own. For the
// notification dialogs the button texts, the title and the decision to stay
// open may change while the box is shown (execButtons): a 100 ms timer
// refreshes them.
//
//   auto box = msgBox::create(this);
//   if (box->question(nullptr, title, text, msgBox::Yes | msgBox::No, msgBox::No) == msgBox::Yes) ...
//
// GUI thread only; workers reach it through syncEventCaller.
#include "gui/guiUtils/dialogSeam.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

class msgBox : private QDialog {
public:
    // Standard button codes, in display order (the toolkit's bit values).
    enum standardButton_t : int {
        Ok = 0x400,
        Save = 0x800,
        SaveAll = 0x1000,
        Open = 0x2000,
        Yes = 0x4000,
        YesToAll = 0x8000,
        No = 0x10000,
        NoToAll = 0x20000,
        Abort = 0x40000,
        Retry = 0x80000,
        Ignore = 0x100000,
        Close = 0x200000,
        Cancel = 0x400000,
        Discard = 0x800000,
        Help = 0x1000000,
        Apply = 0x2000000,
        Reset = 0x4000000,
    };
    // Icon kinds of setIcon.
    enum iconKind_t : int { iconInformation = 1, iconWarning = 2, iconCritical = 3, iconQuestion = 4 };

    static constexpr int minimumButtonWidth = 110;
    static constexpr int maximumMinimumWidth = 500;
    // Texts longer than this wrap.
    static constexpr int wrapLength = 65;

    struct buttonDesc_t {
        int code = 0;                    // result of a button without onClick; 0: the button does not close
        QString text;                    // the text when the button is built
        std::function<QString()> textFn; // when set, the refresh takes the text from it
        std::function<int()> onClick;    // when set, its value is the result
        bool isDefault = false;
        QPushButton* button = nullptr;   // built by exec
    };

    explicit msgBox(QWidget* parent = nullptr);
    ~msgBox() override;

    // A box with "Ok" alone and no default button.
    static std::unique_ptr<msgBox> create(QWidget* parent);

    // Stands in for showCritical in tests.
    using criticalSeam_t = dialogSeam<msgBox, void(const QString& text, const QString& title)>;
    // Shows the text with the critical icon and Ok, under no parent; the
    // title when one is given.
    static void showCritical(const QString& text, const QString& title = QString());

    void setText(const QString& text);
    void setTitle(const QString& title);
    // 1 information, 2 warning, 3 critical, 4 question; other kinds leave the
    // icon as it is.
    void setIcon(int kind);
    // One button per set bit of the table, in table order; defaultButton 0 marks none.
    void setStandardButtons(int buttons, int defaultButton);
    // Buttons, parent (a null parent makes a parentless dialog window), title,
    // text and the critical or question icon, then exec.
    int critical(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton);
    int question(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton);
    // The design's icon of a notification kind pair (kind in the low half,
    // icon code in the high half); the standard information icon when the
    // design has no image for it.
    void setDesignIcon(uint64_t notificationKind);
    // Runs the box with the given buttons; titleFn and keepOpenFn may be empty.
    // A keep-open function that reports false closes the box with 0.
    int execButtons(uint64_t notificationKind, const QString& text, std::vector<buttonDesc_t>&& buttons,
                    std::function<QString()> titleFn, std::function<bool()> keepOpenFn);

    // Builds the buttons, sizes the box and runs it modally; the code of the
    // clicked button, 0 when closed without one (unless an earlier run of the
    // same box had a click).
    int exec() override;

    int iconKind() const { return iconKind_; }

private:
    int runWithIcon(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton,
                    int icon);
    void buildButtons();
    void fitSize();
    void refresh();

    QTimer* timer_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QHBoxLayout* buttonsRow_ = nullptr;
    QHBoxLayout* topRow_ = nullptr;
    int iconKind_ = 0;
    std::vector<buttonDesc_t> buttons_;
    std::function<bool()> keepOpenFn_;
    std::function<QString()> titleFn_;
    int result_ = 0;
    // As given to setText; the label may show it with places to wrap added.
    QString text_;
};
