#include "gui/guiUtils/entryWidth.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// A field with its caption and button beside it, on a page beside the tree
// of pages, still leaves its window within the screen; a file name template
// of the usual fields shows whole.
constexpr double widestFieldShare = 0.4;

} // namespace

int widestField(const QWidget& field) {
    const QScreen* screen = field.screen() ? field.screen() : QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->availableGeometry().width() * widestFieldShare) : QWIDGETSIZE_MAX;
}

void fitToEntries(QComboBox& box) {
    box.ensurePolished();
    // Its own least width counts only a few characters, whatever its entries.
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box.setMinimumWidth(std::min(box.sizeHint().width(), widestField(box)));
}

void fitToText(QLineEdit& edit) {
    edit.ensurePolished();
    // Where the field writes its text, as its style gives it (a style
    // sheet's border and padding too): its place in a wide probe tells how
    // much of the width it leaves out.
    constexpr int probe = 1000;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, probe, edit.height());
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const int frame = contents.isValid() ? probe - contents.width() : 2 * option.lineWidth;
    const QMargins margins = edit.textMargins();
    // The field scrolls a text whose rounded width and a pixel more exceed
    // its room, 2 pixels in from either side.
    const int text = qRound(QFontMetricsF(edit.font()).horizontalAdvance(edit.text())) + 1;
    edit.setMinimumWidth(std::min(text + 4 + frame + margins.left() + margins.right(), widestField(edit)));
    // Set anew, a value shows from its start, not scrolled to its end; what
    // the operator is typing is left as it is.
    if (!edit.hasFocus())
        edit.setCursorPosition(0);
}
