#include "gui/widgets/lua/ScriptExamplesDialog.h"

#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <set>

namespace {

constexpr int dialogWidth = 800;
constexpr int dialogHeight = 480;
constexpr int topAboveCentre = 200;
constexpr int listMaximumHeight = 150;
constexpr int buttonMinimumWidth = 100;
constexpr int spacerWidth = 100;
constexpr int maxExamples = 99;
constexpr int keyRole = Qt::UserRole + 1;

// UTF-8 up to a NUL byte, if any.
QString decode(const QByteArray& bytes) {
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
}

} // namespace

QString ScriptExamplesDialog::resourcePath(int number) {
    return QStringLiteral(":/luaExamples/%1.lua").arg(number);
}

ScriptExamplesDialog::ScriptExamplesDialog(int type, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Script examples"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(dialogWidth, dialogHeight);
    // Placed by the parent's size alone, about its middle: its position is not used.
    if (parent)
        setGeometry(parent->width() / 2 - dialogWidth / 2, parent->height() / 2 - topAboveCentre, dialogWidth,
                    dialogHeight);
    scanExamples();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    grid->addWidget(new QLabel(tr("Select script type"), this), 0, 0);
    typesList_ = new QListWidget(this);
    typesList_->setMaximumHeight(listMaximumHeight);
    grid->addWidget(typesList_, 1, 0);
    grid->addWidget(new QLabel(tr("Select script"), this), 0, 1);
    scriptsList_ = new QListWidget(this);
    scriptsList_->setMaximumHeight(listMaximumHeight);
    grid->addWidget(scriptsList_, 1, 1);
    grid->addWidget(new QLabel(tr("Script text"), this), 2, 0, 1, 2);
    preview_ = new QLuaCodeEdit();
    grid->addWidget(preview_, 3, 0, 1, 2);

    std::set<int> listed;
    for (const example_t& example : examples_) {
        if (!listed.insert(example.type).second)
            continue;
        const QString text = example.type == typeFormatExport   ? tr("File format export")
                             : example.type == typeFormatImport ? tr("File format import")
                                                                : tr("<unknown code>");
        auto* item = new QListWidgetItem(text, typesList_);
        item->setData(keyRole, example.type);
        if (example.type == type)
            typesList_->setCurrentItem(item);
    }

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    buttons->addItem(new QSpacerItem(spacerWidth, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    import_ = new QPushButton(tr("Import text"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    for (QPushButton* button : {import_, cancel_}) {
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setMinimumWidth(buttonMinimumWidth);
        buttons->addWidget(button);
    }

    connect(typesList_, &QListWidget::currentItemChanged, this, &ScriptExamplesDialog::typesListItemChanged);
    connect(scriptsList_, &QListWidget::currentItemChanged, this,
            &ScriptExamplesDialog::scriptsListItemChanged);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    connect(import_, &QPushButton::clicked, this, [this]() {
        resultText = preview_->toPlainText();
        close();
    });
    typesListItemChanged(typesList_->currentItem(), nullptr);
    // A list view taking the focus on show makes its first item current,
    // which would choose a kind for a script of none.
    preview_->setFocus();
}

void ScriptExamplesDialog::scanExamples() {
    for (int n = 1; n <= maxExamples; ++n) {
        QFile file(resourcePath(n));
        if (!file.open(QIODevice::ReadOnly))
            break;
        const QStringList parts = decode(file.readLine()).split(QLatin1Char('#'));
        if (parts.size() < 2)
            continue;
        examples_.push_back({parts[0].toInt(), n, parts[1].trimmed()}); // 0 when not a number
    }
}

void ScriptExamplesDialog::typesListItemChanged(QListWidgetItem* now, QListWidgetItem*) {
    if (!now)
        return;
    selectedType_ = now->data(keyRole).toInt();
    scriptsList_->clear();
    for (const example_t& example : examples_) {
        if (example.type != selectedType_)
            continue;
        auto* item = new QListWidgetItem(example.title, scriptsList_);
        item->setData(keyRole, example.number);
    }
    if (scriptsList_->count() > 0)
        scriptsList_->setCurrentRow(0);
}

void ScriptExamplesDialog::scriptsListItemChanged(QListWidgetItem* now, QListWidgetItem*) {
    if (!now)
        return;
    QFile file(resourcePath(now->data(keyRole).toInt()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.readLine();
    preview_->setPlainText(decode(file.readAll()));
    QTextCursor cursor = preview_->textCursor();
    cursor.movePosition(QTextCursor::Start);
    preview_->setTextCursor(cursor);
    preview_->ensureCursorVisible();
}
