#pragma once
// The questions for a file or a folder the program asks: the toolkit's own
// file dialog, not the desktop's, opened in its detailed view so that at the
// size it opens with and at its least size every column title and every
// file's date shows whole and no child is squeezed below what it needs.
#include <QString>

class QWidget;

namespace fileChooser {

// The path chosen, empty when the operator cancels. The dialog opens in dir,
// or where the last one was left when dir is empty; filter is the toolkit's
// list of name filters ("Lua script (*.lua);;All (*)").
QString openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& dir = QString());
// A file to write; the dialog asks before it names a file that exists.
QString saveFile(QWidget* parent, const QString& caption, const QString& filter, const QString& dir = QString());
// A folder; symbolic links are kept as they are named.
QString folder(QWidget* parent, const QString& caption, const QString& dir = QString());

} // namespace fileChooser
