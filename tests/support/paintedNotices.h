#pragma once
// The notification cards as the widget paints them, read from its paint
// (paintedTexts.h), not from its own measures: each card shown writes its
// title, its countdown and close mark and its text whole inside the card.
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "support/paintedTexts.h"
#include "support/wholeTexts.h"

#include <QCoreApplication>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace kvTest {

// One line per card in the widget's view whose paint does not show it whole:
// a piece not written ("card 'Kestrovin': '[X]' not written, only
// '(3Kestrovin…'"), or ink past the card, the view or the clip it is
// written under ("card 'Kestrovin': ink 40x15 at 150,2 past its 157x40 card
// at 17,0"). A card scrolled partly out of the view, above or below, is
// reached by scrolling and left out.
inline std::vector<std::string> cutNotices(QNotifyWidget& widget, notifications::notifications& centre) {
    textRecordingDevice device(widget);
    widget.paintCards(device);
    const std::vector<paintedRun_t>& runs = device.runs();
    const QRectF view(0, 0, widget.image().width(), widget.image().height());
    std::vector<std::string> cut;
    for (size_t i = 0; i < centre.count(); ++i) {
        const auto element = centre.getElement(i).lock();
        const notifyPopup_t* card =
            element && element->isVisible() ? QNotifyWidget::popupOf(*element) : nullptr;
        if (!card || card->hidden.load() || card->hideRequested.load())
            continue;
        const double top = card->top - widget.scrollOffset();
        // What of it the view shows: a card wider than the view is cut by it.
        const QRectF shown = QRectF(card->left, top, card->width, card->height).intersected(view);
        const double targetTop = card->targetTop - widget.scrollOffset();
        if (targetTop < 0 || targetTop + std::max(card->targetHeight, card->contentHeight) > view.bottom())
            continue;
        // Its runs: the cards stand one under another, so by their lines'
        // height, wherever along them (laid out wider than the card shows).
        const double from = std::min(top, targetTop);
        const double to =
            std::max(top + card->height, targetTop + std::max(card->targetHeight, card->contentHeight));
        QString written;
        QRectF past;
        for (const paintedRun_t& run : runs) {
            if (run.ink.isEmpty() || run.ink.center().y() < from || run.ink.center().y() >= to)
                continue;
            written += run.text;
            // A glyph's edge a fraction of a pixel over (its side bearing) cuts nothing.
            const QRectF ink = run.ink.adjusted(1, 1, -1, -1);
            if (ink.isValid() && ink.intersected(shown).intersected(run.clip) != ink)
                past = past.united(run.ink);
        }
        std::vector<QString> pieces = {card->titleText, card->bodyText};
        if (element->isSticky())
            pieces.push_back(QCoreApplication::translate("QNotifyWidget", "[X]"));
        const QString name = "card '" + card->titleText + "': ";
        const QString inked = inkedCharacters(written);
        for (const QString& piece : pieces)
            if (!inked.contains(inkedCharacters(piece)))
                cut.push_back((name + "'" + piece + "' not written, only '" + written + "'").toStdString());
        if (element->remainingSeconds() > 0 && !inked.contains(QRegularExpression("\\(\\d+\\)")))
            cut.push_back((name + "its countdown not written, only '" + written + "'").toStdString());
        if (!past.isNull())
            cut.push_back(name.toStdString() + "ink " + std::to_string(qRound(past.width())) + "x" +
                          std::to_string(qRound(past.height())) + " at " +
                          std::to_string(qRound(past.left())) + "," + std::to_string(qRound(past.top())) +
                          " past its " + std::to_string(qRound(shown.width())) + "x" +
                          std::to_string(qRound(shown.height())) + " card at " +
                          std::to_string(qRound(shown.left())) + "," + std::to_string(qRound(shown.top())));
    }
    return cut;
}

} // namespace kvTest
