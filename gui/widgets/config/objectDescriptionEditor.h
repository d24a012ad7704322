#pragma once
// The row editor of a table that lists objects made by type from a factory:
// the operator picks the type and types a description; OK writes the type id,
// the description and a new uid. What the object is comes from the feature's
// own editor (the application's components, report steps and triggers), which
// hands in the columns and the types.
#include "utilities/trString.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvOptions {
class tableDescriptorHandlerBase;
class tableDescriptorHandlerStd;
} // namespace kvOptions

// What differs between the editors of one kind of object.
struct objectRowKind_t {
    const char* typeColumn;
    const char* descriptionColumn;
    const char* uidColumn;
    // Title and id of each type, in the factory's order.
    std::vector<std::pair<dt::trString, std::string>> types;
};

class objectDescriptionEditor : public QDialog {
    Q_OBJECT
public:
    // Five random characters followed directly by the millisecond time.
    static std::string newRowUid();

    bool isAccepted() const { return accepted_; }
    QComboBox* typeList() const { return types_; }
    QLineEdit* descriptionField() const { return description_; }
    // Says why OK did nothing; hidden until then.
    QLabel* noteLabel() const { return note_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    const std::string& uid() const { return uid_; }

public slots:
    void okClicked();
    void cancelClicked();

protected:
    // Texts come translated in the derived class's context.
    objectDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row, const QString& title,
                            const QString& typeLabel, const QString& descriptionLabel, objectRowKind_t kind,
                            QWidget* parent);

private:
    bool accepted_ = false;
    kvOptions::tableDescriptorHandlerStd* handler_ = nullptr;
    int row_ = 0;
    objectRowKind_t kind_;
    QComboBox* types_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::string uid_;
};
