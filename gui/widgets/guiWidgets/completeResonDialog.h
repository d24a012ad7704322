#pragma once
// Asks the operator why a sounding ends by hand: one of the flight completion
// codes and a free comment. The caller stores both with the session's data
// and only then completes the flight; a cancelled dialog completes nothing.
#include "utilities/flyCompletionCode.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QTextEdit;

class completeResonDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 400;
    static constexpr int dialogHeight = 200;

    explicit completeResonDialog(QWidget* parent);
    ~completeResonDialog() override;

    // Runs the dialog modally. True when the operator confirmed: code and
    // comment (UTF-8) then hold the choice; false leaves both untouched.
    static bool selectReason(std::string& comment, kvBaseTypes::flyCompletionCode& code, QWidget* parent);

    // The codes offered, in list order.
    static const std::vector<kvBaseTypes::flyCompletionCode>& offeredCodes();

    QComboBox* codeList() const { return codes_; }
    QTextEdit* commentField() const { return comment_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isAccepted() const { return accepted_; }

public slots:
    void clicked(bool cl);

private:
    QComboBox* codes_ = nullptr;
    QTextEdit* comment_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool accepted_ = false;
};
