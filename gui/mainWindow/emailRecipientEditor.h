#pragma once
// The row editor of every e-mail recipient table ("smtp-recipients"): the
// address (required), the display name and whether the recipient is hidden.
// A new row gets its uid here; an edited row keeps its own. An entry naming
// several addresses (a To: line pasted whole) becomes one row per address.
#include <QDialog>

#include <string>

namespace mail {
class address_t;
} // namespace mail

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvOptions {
class tableDescriptorHandlerBase;
class tableDescriptorHandlerStd;
} // namespace kvOptions

class emailRecipientEditor : public QDialog {
    Q_OBJECT
public:
    // True when OK wrote the row.
    static bool editRow(kvOptions::tableDescriptorHandlerBase* handler, int column, int row, bool newRow);

    emailRecipientEditor(kvOptions::tableDescriptorHandlerBase* handler, int row, bool newRow,
                         QWidget* parent);

    bool isAccepted() const { return accepted_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* addressField() const { return address_; }
    QCheckBox* hiddenBox() const { return hidden_; }
    // Says why OK did nothing; hidden until then.
    QLabel* noteLabel() const { return note_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void okClicked();
    void cancelClicked();

private:
    void writeRow(int row, const mail::address_t& recipient, const std::string& uid);

    bool accepted_ = false;
    kvOptions::tableDescriptorHandlerStd* handler_ = nullptr;
    int row_ = 0;
    bool newRow_ = false;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QCheckBox* hidden_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::string uid_;
};
