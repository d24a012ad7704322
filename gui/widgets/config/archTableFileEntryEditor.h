#pragma once
// The row editor of a session's archive table ("arch"): the format, one of
// its configurations and the file name template of one archived file. OK
// writes the three cells at once; every other way out writes nothing.
#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace formats {
class formatsHost;
}
namespace kvOptions {
class tableDescriptorHandlerBase;
class tableDescriptorHandlerStd;
} // namespace kvOptions
namespace meteoSession {
class MeteoSessionController;
}

class archTableFileEntryEditor : public QDialog {
    Q_OBJECT
public:
    // The template a new row starts with.
    static constexpr const char* defaultTemplate =
        "%ftime.dd%.%ftime.mm%.%ftime.yyyy%_%ftime.hr%_%ftime.min%_%ftime.sec%.%fmt.ext%";

    // True when OK wrote the row. session is the table's owner; without it
    // (or without formats) the dialog is empty and returns false.
    static bool editRow(kvOptions::tableDescriptorHandlerBase* handler, int column, int row, bool newRow,
                        std::shared_ptr<meteoSession::MeteoSessionController> session,
                        std::shared_ptr<formats::formatsHost> formats);

    archTableFileEntryEditor(kvOptions::tableDescriptorHandlerBase* handler, int row, bool newRow,
                             std::shared_ptr<meteoSession::MeteoSessionController> session,
                             std::shared_ptr<formats::formatsHost> formats, QWidget* parent);

    bool isAccepted() const { return accepted_; }
    QLineEdit* templateField() const { return template_; }
    QComboBox* formatList() const { return formatList_; }
    QComboBox* configurationList() const { return configList_; }
    QPushButton* editButton() const { return editButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

public slots:
    void okClicked();
    void cancelClicked();
    void editBtnClicked();
    void fmtBoxItemChanged(int index);

private:
    std::string cell(const std::string& key) const;

    bool accepted_ = false;
    kvOptions::tableDescriptorHandlerStd* handler_ = nullptr;
    int row_ = 0;
    bool newRow_ = false;
    std::shared_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<formats::formatsHost> formats_;
    QLineEdit* template_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QComboBox* formatList_ = nullptr;
    QComboBox* configList_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::string formatId_;
    std::string rowConfigId_;
};
