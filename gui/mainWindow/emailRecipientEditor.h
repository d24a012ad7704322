#pragma once
// The row editor of every e-mail recipient table ("smtp-recipients"): the
// address (required), the display name and whether the recipient is hidden.
// A new row gets its uid here; an edited row keeps its own.
#include <QDialog>

#include <string>

class QCheckBox;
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
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void okClicked();
    void cancelClicked();

private:
    bool accepted_ = false;
    kvOptions::tableDescriptorHandlerStd* handler_ = nullptr;
    int row_ = 0;
    bool newRow_ = false;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QCheckBox* hidden_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::string uid_;
};
