#pragma once
// A file dialog answered as an operator answers it: the path typed into its
// file name field.
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>

namespace kvTest {

// selectFile() alone leaves the name field as it is while the field has the
// focus, which it gets once the dialog's window is active: the dialog then
// takes its folder for the choice, opens it on Accept and stays open. When
// the window becomes active depends on the machine's load, so the path is
// typed into the field whatever its focus. False (and a failure) if the
// dialog would not choose the path.
inline bool typeFileName(QFileDialog& files, const QString& path) {
    files.selectFile(path); // its folder becomes the dialog's
    auto* edit = files.findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
        ADD_FAILURE() << "the file dialog has no file name field";
        return false;
    }
    edit->setText(path);
    const QStringList chosen = files.selectedFiles();
    if (chosen != QStringList{path}) {
        ADD_FAILURE() << "the file dialog would choose " << chosen.join(", ").toStdString() << ", not "
                      << path.toStdString();
        return false;
    }
    return true;
}

// Types the path and accepts later, from the dialog's own event loop: the
// dialog may ask a question of its own (whether to replace a file), which a
// watcher must be free to answer. A path not taken rejects the dialog.
inline void chooseAndAcceptLater(QFileDialog& files, const QString& path) {
    const bool typed = typeFileName(files, path);
    QTimer::singleShot(0, &files, [dialog = &files, typed] {
        if (typed)
            static_cast<QDialog*>(dialog)->accept();
        else
            dialog->reject();
    });
}

} // namespace kvTest
