#include "gui/widgets/config/formatEditorWindow.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/translationInstaller.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

namespace {

constexpr int windowMinimumWidth = 800;
constexpr int windowMinimumHeight = 500;
constexpr int formatsListWidth = 250;
constexpr int descriptionHeight = 36;
constexpr int formatEditorButtonWidth = 60;

} // namespace

bool formatEditorWindow::editFormatString(QString& text, bool multiLine,
                                          const kvApp::formatContext_t& context, QWidget* parent,
                                          kvApp::kvApplication* application) {
    auto window = std::make_unique<formatEditorWindow>(text, multiLine, context, parent, application);
    return window->exec() == QDialog::Accepted;
}

formatEditorWindow::formatEditorWindow(QString& target, bool multiLine, const kvApp::formatContext_t& context,
                                       QWidget* parent, kvApp::kvApplication* application)
    : QDialog(parent), target_(target), multiLine_(multiLine), context_(context), application_(application) {
    setWindowTitle(tr("Format string editor"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(windowMinimumWidth, windowMinimumHeight);
    auto* grid = new QGridLayout(this);
    const bool sessionRow = !context_.session && context_.getApp();
    const int s = sessionRow ? 1 : 0;

    formats_ = new QListWidget(this);
    formats_->setMaximumWidth(formatsListWidth);
    description_ = new QLabel(this);
    QFont bold = description_->font();
    bold.setWeight(QFont::Bold);
    description_->setFont(bold);
    description_->setFixedHeight(descriptionHeight);
    description_->setWordWrap(true);
    parameters_ = new QListWidget(this);
    grid->addWidget(new QLabel(tr("Formats:"), this), 0, 0, 1, 1);
    grid->addWidget(formats_, 1, 0, 3, 1);
    grid->addWidget(new QLabel(tr("Description:"), this), 0, 1, 1, 2);
    grid->addWidget(description_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Parameters list:"), this), 2, 1, 1, 2);
    grid->addWidget(parameters_, 3, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Format text:"), this), 4, 0, 1, 3);

    QWidget* example = nullptr;
    if (multiLine_) {
        textEditor_ = new QTextEdit(this);
        textExample_ = new QTextEdit(this);
        textEditor_->setText(target_);
        textExample_->setReadOnly(true);
        connect(textEditor_, &QTextEdit::textChanged, this, qOverload<>(&formatEditorWindow::onTextChanged));
        connect(textEditor_, &QTextEdit::cursorPositionChanged, this,
                qOverload<>(&formatEditorWindow::onCursorPositionChanged));
        grid->addWidget(textEditor_, 5, 0, 1, 3);
        example = textExample_;
    } else {
        lineEditor_ = new QLineEdit(this);
        lineExample_ = new QLineEdit(this);
        lineEditor_->setText(target_);
        lineExample_->setReadOnly(true);
        connect(lineEditor_, &QLineEdit::textChanged, this,
                qOverload<const QString&>(&formatEditorWindow::onTextChanged));
        connect(lineEditor_, &QLineEdit::cursorPositionChanged, this,
                qOverload<int, int>(&formatEditorWindow::onCursorPositionChanged));
        grid->addWidget(lineEditor_, 5, 0, 1, 3);
        example = lineExample_;
    }
    onTextChanged(editorText());

    if (sessionRow) {
        sessions_ = new QComboBox(this);
        grid->addWidget(new QLabel(tr("Target meteosession:"), this), 6, 0, 1, 1);
        grid->addWidget(sessions_, 6, 1, 1, 2);
        kvApp::textMacroApp* app = context_.getApp();
        for (size_t i = 0; i < app->sessionsCount(); ++i) {
            const auto session = application_ ? application_->getSession(i) : nullptr;
            sessions_->addItem(session ? QString::fromStdString(session->getTitle())
                                       : QString::number(i + 1));
        }
        if (sessions_->count() > 0) {
            sessions_->setCurrentIndex(0);
            connect(sessions_, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &formatEditorWindow::cBoxIndexChanged);
            cBoxIndexChanged(0);
        }
    }
    grid->addWidget(new QLabel(tr("Result example:"), this), 6 + s, 0, 1, 3);
    grid->addWidget(example, 7 + s, 0, 1, 3);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setMinimumWidth(formatEditorButtonWidth);
    cancel->setMinimumWidth(formatEditorButtonWidth);
    ok->setDefault(true);
    grid->addWidget(ok, 8 + s, 1, 1, 1);
    grid->addWidget(cancel, 8 + s, 2, 1, 1);
    connect(ok, &QPushButton::clicked, this, &formatEditorWindow::okClicked);
    connect(cancel, &QPushButton::clicked, this, &formatEditorWindow::cancelClicked);

    if (kvApp::textMacroApp* app = context_.getApp())
        if (const kvApp::formatStrings* macros = app->getTextMacros())
            for (size_t i = 0; i < macros->groupsCount(); ++i) {
                const auto group = macros->getGroup(i);
                auto* item = new QListWidgetItem(QString::fromStdString(group.name), formats_);
                item->setData(descriptionRole, trStringToQString(group.title));
                item->setData(insertRole, QString::fromStdString(group.name));
            }
    connect(formats_, &QListWidget::itemDoubleClicked, this, &formatEditorWindow::FormtsItemDoubleClicked);
    connect(parameters_, &QListWidget::itemDoubleClicked, this, &formatEditorWindow::FormtsItemDoubleClicked);
    connect(formats_, &QListWidget::itemClicked, this, &formatEditorWindow::FormtsItemClicked);
    if (formats_->count() > 0) {
        formats_->setCurrentRow(0);
        FormtsItemClicked(formats_->item(0));
    }
}

formatEditorWindow::~formatEditorWindow() = default;

QWidget* formatEditorWindow::editor() const {
    return multiLine_ ? static_cast<QWidget*>(textEditor_) : lineEditor_;
}

QWidget* formatEditorWindow::example() const {
    return multiLine_ ? static_cast<QWidget*>(textExample_) : lineExample_;
}

QString formatEditorWindow::exampleText() const {
    return multiLine_ ? textExample_->toPlainText() : lineExample_->text();
}

QString formatEditorWindow::editorText() const {
    return multiLine_ ? textEditor_->toPlainText() : lineEditor_->text();
}

void formatEditorWindow::FormtsItemClicked(QListWidgetItem* item) {
    if (!item)
        return;
    description_->setText(item->data(descriptionRole).toString());
    kvApp::textMacroApp* app = context_.getApp();
    if (!app)
        return;
    parameters_->clear();
    const kvApp::formatStrings* macros = app->getTextMacros();
    if (!macros)
        return;
    const std::string prefix = item->text().toStdString();
    for (size_t i = 0; i < macros->groupsCount(); ++i) {
        const auto group = macros->getGroup(i);
        if (group.name != prefix)
            continue;
        for (const auto& key : group.keys) {
            auto* entry = new QListWidgetItem(
                QString::fromStdString(key.key) + " \t" + trStringToQString(key.title), parameters_);
            entry->setData(insertRole, QString::fromStdString(group.name + key.key));
        }
        return;
    }
}

void formatEditorWindow::FormtsItemDoubleClicked(QListWidgetItem* item) {
    if (!item)
        return;
    QString text = editorText();
    const int at = cursor_ < 0 || cursor_ > text.size() ? text.size() : cursor_;
    const QString macro = QChar::fromLatin1(context_.openChar) + item->data(insertRole).toString() +
                          QChar::fromLatin1(context_.closeChar);
    text.insert(at, macro);
    const int position = at + macro.size();
    if (multiLine_) {
        textEditor_->setText(text);
        textEditor_->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = textEditor_->textCursor();
        cursor.setPosition(position);
        textEditor_->setTextCursor(cursor);
    } else {
        lineEditor_->setText(text);
        lineEditor_->setFocus(Qt::OtherFocusReason);
        lineEditor_->setCursorPosition(position);
    }
    cursor_ = position;
}

void formatEditorWindow::onTextChanged(const QString& str) {
    kvApp::textFormatter formatter(context_);
    const QString expanded = QString::fromStdString(formatter.format(str.toStdString()));
    if (multiLine_) {
        if (textExample_)
            textExample_->setText(expanded);
    } else if (lineExample_) {
        lineExample_->setText(expanded);
    }
}

void formatEditorWindow::onTextChanged() {
    onTextChanged(editorText());
}

void formatEditorWindow::onCursorPositionChanged(int, int newpos) {
    cursor_ = newpos;
}

void formatEditorWindow::onCursorPositionChanged() {
    cursor_ = textEditor_->textCursor().position();
}

void formatEditorWindow::cBoxIndexChanged(int index) {
    kvApp::textMacroApp* app = context_.getApp();
    kvApp::textMacroSession* session = app && index >= 0 && static_cast<size_t>(index) < app->sessionsCount()
                                           ? app->getMacroSession(index)
                                           : nullptr;
    if (session) {
        context_.setSessionSharedData(session, session->getMacroData());
    } else {
        context_.session = nullptr;
        context_.telemetryData = nullptr;
        context_.sharedTelemetryData.reset();
    }
    onTextChanged(editorText());
}

void formatEditorWindow::okClicked() {
    target_ = editorText();
    setResult(QDialog::Accepted);
    accept();
}

void formatEditorWindow::cancelClicked() {
    reject();
}
