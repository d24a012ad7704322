// The script editor's commands on the text of one script: titles, load, save,
// the save question, closing a tab, file import and export, font size.
#include "appCore/kvApplication.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "options/kvOptionsHolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextDocument>

#include <algorithm>

QString QLuaEditorDialog::displayName(const openedScript_t& script) const {
    if (!script.object.getTitle)
        return QString();
    QString title = QString::fromStdString(script.object.getTitle());
    // A format's script: its kind translated, its format's name as it is.
    const dt::trString& kind = script.object.titleKind;
    if (!kind.isEmpty() && title.startsWith(QString::fromStdString(kind.text)))
        title.replace(0, static_cast<int>(kind.text.size()), trStringToQString(kind));
    return title;
}

QString QLuaEditorDialog::tabTitle(const openedScript_t& script) const {
    return displayName(script) + (script.modified ? "*" : "");
}

void QLuaEditorDialog::refreshTabTitles() {
    for (const scriptPtr& script : scripts_) {
        const int index = tabs_->indexOf(script->editor);
        if (index >= 0)
            tabs_->setTabText(index, tabTitle(*script));
    }
}

void QLuaEditorDialog::updateWindowTitle() {
    if (const openedScript_t* script = currentScript())
        setWindowTitle(tr("Script editor: %1").arg(displayName(*script)));
    else
        setWindowTitle(tr("Script editor"));
}

void QLuaEditorDialog::textEditorTextChanged() {
    auto* editor = qobject_cast<QLuaCodeEdit*>(sender());
    if (!editor)
        return;
    if (openedScript_t* script = scriptOfEditor(editor))
        script->modified = true;
    refreshTabTitles();
}

void QLuaEditorDialog::loadScript(openedScript_t& script) {
    std::string text;
    if (script.object.getText && script.object.getText(text)) {
        script.savedText = QString::fromStdString(text);
        script.editor->setEnabled(true);
    } else {
        script.savedText = tr("Script source it not available anymore.");
        script.editor->setEnabled(false);
    }
    script.editor->document()->setPlainText(script.savedText);
    script.modified = false;
    refreshTabTitles();
}

void QLuaEditorDialog::actionLoad() {
    if (openedScript_t* script = currentScript())
        loadScript(*script);
    else
        updateActions();
}

void QLuaEditorDialog::actionSave() {
    openedScript_t* script = currentScript();
    if (!script) {
        updateActions();
        return;
    }
    const QString text = script->editor->toPlainText();
    if (script->object.setText && script->object.setText(text.toStdString())) {
        script->savedText = text;
        script->modified = false;
        refreshTabTitles();
        return;
    }
    msgBox box(this);
    box.critical(this, tr("Error"), tr("Can not save script!"), msgBox::Ok, msgBox::Ok);
}

bool QLuaEditorDialog::confirmSaveChanges(QWidget* parent, openedScript_t* script) {
    if (!script || !script->object.setText)
        return true;
    const QString text = script->editor->toPlainText();
    if (text == script->savedText)
        return true;
    msgBox box(parent);
    const int answer =
        box.question(parent, tr("Script changed"),
                     tr("Script content changed: %1\r\nSave changes?").arg(displayName(*script)),
                     msgBox::Yes | msgBox::No | msgBox::Cancel, msgBox::Yes);
    if (answer == msgBox::Yes) {
        if (!script->object.setText(text.toStdString()))
            return false;
        script->savedText = text;
        return true;
    }
    return answer == msgBox::No;
}

void QLuaEditorDialog::closeScript(openedScript_t* script) {
    const scriptPtr held = findScript(script);
    if (!held || !confirmSaveChanges(this, script))
        return;
    // The run goes first: its worker may still need this thread.
    releaseScript(*held);
    scripts_.erase(std::find(scripts_.begin(), scripts_.end(), held));
    if (activeScript_ == script)
        activeScript_ = nullptr;
    const int index = tabs_->indexOf(script->editor);
    if (index >= 0)
        tabs_->removeTab(index);
    delete script->editor;
    script->editor = nullptr;
}

void QLuaEditorDialog::actionClose() {
    closeScript(currentScript());
    updateActions();
}

void QLuaEditorDialog::importScriptFrom(const QString& path) {
    openedScript_t* script = currentScript();
    if (!script)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        msgBox box(this);
        box.critical(this, tr("Error"), tr("File read error."), msgBox::Ok, msgBox::Ok);
        return;
    }
    const QByteArray bytes = file.readAll();
    // Up to the first NUL byte.
    script->editor->document()->setPlainText(QString::fromUtf8(bytes.constData()));
}

void QLuaEditorDialog::exportScriptTo(QString path) {
    openedScript_t* script = currentScript();
    if (!script || path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists() && info.suffix() != "lua")
        path += ".lua";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        msgBox box(this);
        box.critical(this, tr("Error"), tr("File create error."), msgBox::Ok, msgBox::Ok);
        return;
    }
    // Always UTF-8, as the import reads it, whatever the locale's codec.
    const QByteArray bytes = script->editor->toPlainText().toUtf8();
    // A full disk shows only when the buffer goes out: the write, the flush
    // and the close are all checked.
    bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written) {
        msgBox box(this);
        box.critical(this, tr("Error"), tr("File write error: %1").arg(file.errorString()), msgBox::Ok,
                     msgBox::Ok);
    }
}

void QLuaEditorDialog::actionImport() {
    if (!currentScript())
        return;
    const QString path = openFileQuery ? openFileQuery()
                                       : fileChooser::openFile(this, tr("Import script from file"),
                                                               tr("Lua script (*.lua)"));
    if (!path.isEmpty())
        importScriptFrom(path);
}

void QLuaEditorDialog::actionExport() {
    if (!currentScript())
        return;
    const QString path = saveFileQuery ? saveFileQuery()
                                       : fileChooser::saveFile(this, tr("Export script to file"),
                                                               tr("Lua script (*.lua)"));
    if (!path.isEmpty())
        exportScriptTo(path);
}

void QLuaEditorDialog::applyFontSize(openedScript_t* script) {
    if (!script) {
        for (const scriptPtr& entry : scripts_)
            applyFontSize(entry.get());
        return;
    }
    fontSize_ = std::clamp(fontSize_, minimumFontSize, maximumFontSize);
    QFont font = script->editor->font();
    font.setPointSize(fontSize_);
    script->editor->setFont(font);
    script->editor->document()->setDefaultFont(font);
}

void QLuaEditorDialog::actionFontP() {
    ++fontSize_;
    applyFontSize(nullptr);
    application_.getOptions()->setLLong("LuaED.F.Sz", fontSize_);
}

void QLuaEditorDialog::actionFontM() {
    --fontSize_;
    applyFontSize(nullptr);
    application_.getOptions()->setLLong("LuaED.F.Sz", fontSize_);
}
