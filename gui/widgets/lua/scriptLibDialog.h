#pragma once
// The script library dialogs of the script editor: the list of library
// scripts with a read-only preview of the selected one, from which entries
// are made, renamed, opened in the script editor and deleted, and the small
// dialog that asks for an entry's module name and readable name. Every change
// goes to the library at once; there is no undo. GUI thread only.
#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QLuaCodeEdit;
class QPushButton;
class QTableWidget;

namespace kvApp {
class kvApplication;
class scriptLibraryServices;
} // namespace kvApp

class scriptLibDialog : public QDialog {
    Q_OBJECT
public:
    // app may be null (or have no library): the dialog then lists nothing.
    scriptLibDialog(kvApp::kvApplication* app, QWidget* parent);

    // Refills the table from the library, reusing the cells.
    void refreshTable();
    void setCell(int row, int column, const QString& text);
    // The uid of the entry on the table's current row; empty without one.
    std::string currentUid() const;

    QTableWidget* table() const { return table_; }
    QLuaCodeEdit* preview() const { return preview_; }
    QAction* makeNewAction() const { return makeNew_; }
    QAction* editNameAction() const { return editName_; }
    QAction* openAction() const { return open_; }
    QAction* deleteAction() const { return delete_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void makeNewEntry();
    void editEntryName();
    void openSelected();
    void deleteSelected();
    void showCurrentText();
    void applyIcons();
    kvApp::scriptLibraryServices* library() const;

    kvApp::kvApplication* app_;
    QTableWidget* table_ = nullptr;
    QLuaCodeEdit* preview_ = nullptr;
    QAction* makeNew_ = nullptr;
    QAction* editName_ = nullptr;
    QAction* open_ = nullptr;
    QAction* delete_ = nullptr;
    // The uid shown on each row: entries without a uid are not listed, so
    // rows and library indexes may differ.
    std::vector<std::string> rowUids_;
};

class scriptLibEntryEditDlg : public QDialog {
    Q_OBJECT
public:
    // Edits the two names in place when OK is pressed; the uid only decides
    // the title (empty: a new entry).
    scriptLibEntryEditDlg(std::string& uid, std::string& moduleName, std::string& readableName,
                          QWidget* parent);

    // Asks for the names of a new entry and stores it with the initial script
    // text; true when OK was pressed.
    static bool createEntry(kvApp::kvApplication* app, QWidget* parent);
    // Asks for new names of the entry with the uid and stores them, leaving
    // its script text; false without a dialog when there is no such entry.
    static bool editEntry(kvApp::kvApplication* app, const std::string& uid, QWidget* parent);
    // A new entry's uid: four random characters, the UTC seconds, three
    // random characters, joined by underscores.
    static std::string newUid();
    static const char* const initialScriptText;

    bool isAccepted() const { return accepted_; }
    QLineEdit* moduleNameField() const { return moduleName_; }
    QLineEdit* readableNameField() const { return readableName_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void okClicked();

    std::string& uid_;
    std::string& moduleNameText_;
    std::string& readableNameText_;
    QLineEdit* moduleName_ = nullptr;
    QLineEdit* readableName_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool accepted_ = false;
};
