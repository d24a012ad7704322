#pragma once
// Text anchored at a point by Qt alignment flags: horizontally centred on x
// (AlignHCenter), ending at x (AlignRight) or starting at x; vertically centred
// on y (AlignVCenter), starting at y (AlignTop) or ending at y (AlignBottom is
// then added). The text is laid out in a 32767 x 32767 rectangle so that it is
// never cut.
#include <QString>

class QPainter;

void drawAnchoredText(QPainter& painter, double x, double y, int flags, const QString& text);
