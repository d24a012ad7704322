#pragma once
// The example scripts the program carries (":/luaExamples/<n>.lua", the first
// line "<type>#<title>", the script after it), listed by the kind of script
// they are examples of, with an editable preview. "Import text" hands the
// preview's text back in resultText; Cancel and the close button leave it
// empty. GUI thread only.
#include <QDialog>
#include <QString>

#include <vector>

class QListWidget;
class QListWidgetItem;
class QLuaCodeEdit;
class QPushButton;

class ScriptExamplesDialog : public QDialog {
    Q_OBJECT
public:
    struct example_t {
        int type = 0;   // 1 a scripted format's export, 2 its import
        int number = 0; // of the resource
        QString title;
    };
    // Type codes of the examples.
    static constexpr int typeFormatExport = 1;
    static constexpr int typeFormatImport = 2;

    // type: the kind to select first (0 selects nothing). The parent's size
    // places the dialog.
    ScriptExamplesDialog(int type, QWidget* parent);

    static QString resourcePath(int number);

    const std::vector<example_t>& examples() const { return examples_; }
    int selectedType() const { return selectedType_; }
    QListWidget* typesList() const { return typesList_; }
    QListWidget* scriptsList() const { return scriptsList_; }
    QLuaCodeEdit* preview() const { return preview_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Empty unless "Import text" was pressed.
    QString resultText;

public slots:
    void typesListItemChanged(QListWidgetItem* now, QListWidgetItem* old);
    void scriptsListItemChanged(QListWidgetItem* now, QListWidgetItem* old);

private:
    void scanExamples();

    std::vector<example_t> examples_;
    int selectedType_ = -1;
    QListWidget* typesList_ = nullptr;
    QListWidget* scriptsList_ = nullptr;
    QLuaCodeEdit* preview_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
