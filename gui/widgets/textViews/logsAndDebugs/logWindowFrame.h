#pragma once
// The window the three log dialogs share: a tool window that stays above the
// main window, with room for a wide table.
class QDialog;
class QString;

namespace logWindowFrame {

constexpr int minimumWidth = 1024;
constexpr int minimumHeight = 600;

// Tool window on top, without the context help button, with the title and the minimum size.
void apply(QDialog& dialog, const QString& title);

} // namespace logWindowFrame
