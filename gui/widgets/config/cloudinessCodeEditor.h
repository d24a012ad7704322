#pragma once
// The surface cloudiness code (Nh CL h CM CH, five characters) chosen from
// five lists of plain-language descriptions of the code figures. The code
// returned is always the one composed from the lists; "/" stands for a
// figure not given.
#include <QDialog>

#include <string>

class QListWidget;
class QPushButton;
class QTextEdit;

class cloudinessCodeEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int figures = 5;

    // True after OK, code then holds the composed code; otherwise code is untouched.
    static bool runEditor(QWidget* parent, std::string& code);

    explicit cloudinessCodeEditor(QWidget* parent);

    void setCode(const std::string& text);
    void updateCode();

    const std::string& code() const { return code_; }
    bool isAccepted() const { return accepted_; }
    // In code order: amount, low forms, base height, mid forms, high forms.
    QListWidget* list(int position) const { return lists_[position]; }
    QTextEdit* codeField() const { return codeField_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void currentItemChangedSlot();
    void clickCancel();
    void clickOK();

private:
    std::string code_;
    QListWidget* lists_[figures] = {};
    QTextEdit* codeField_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool loading_ = false;
    bool accepted_ = false;
};
