#pragma once
// The small modal dialog that edits one row of a session's telegram tab list:
// the tab caption, a text format and one of its configurations. It reads the
// row when it opens and writes it (configuration, format, caption) only when
// the operator confirms with OK.
#include "gui/guiUtils/dialogSeam.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace formats {
class formatsHost;
}
namespace meteoSession {
class MeteoSessionController;
}

class guiTelegTabsEditorDlg : public QDialog {
    Q_OBJECT
public:
    // Stands in for editTelegTab in tests.
    using seam_t =
        dialogSeam<guiTelegTabsEditorDlg,
                   bool(std::shared_ptr<formats::formatsHost>,
                        std::shared_ptr<meteoSession::MeteoSessionController>, int, const std::string&)>;

    // Runs the editor on the row under the application's active window; true when confirmed.
    static bool editTelegTab(std::shared_ptr<formats::formatsHost> formats,
                             std::shared_ptr<meteoSession::MeteoSessionController> session, int row,
                             const std::string& keyBase);

    // formats: the formats and configurations offered; none without it.
    guiTelegTabsEditorDlg(std::shared_ptr<formats::formatsHost> formats,
                          std::shared_ptr<meteoSession::MeteoSessionController> session, int row,
                          const std::string& keyBase, QWidget* parent = nullptr);
    ~guiTelegTabsEditorDlg() override;

    // Runs the dialog modally; true when OK wrote the row.
    bool runDialog();
    bool isAccepted() const { return accepted_; }

    QLineEdit* captionField() const { return caption_; }
    QComboBox* formatBox() const { return formats_; }
    QComboBox* configurationBox() const { return configurations_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void fmtBoxItemChanged(int index);
    void okClicked();
    void cancelClicked();

private:
    std::string text(const char* field) const;

    bool accepted_ = false;
    const std::shared_ptr<formats::formatsHost> formatsHost_;
    const std::shared_ptr<meteoSession::MeteoSessionController> session_;
    const int row_;
    const std::string keyBase_;
    const std::string keyPrefix_;
    QLineEdit* caption_ = nullptr;
    QComboBox* formats_ = nullptr;
    QComboBox* configurations_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
