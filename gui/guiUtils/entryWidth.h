#pragma once
// Entry widgets whose least width is that of what they show: a closed combo
// box as wide as its longest entry, so that the layout around it never makes
// it narrower than its current entry needs; a line edit as wide as its value.
#include <QComboBox>
#include <QLineEdit>

// Call after the entries change; measured in the font the style sheet gives
// the box. No wider than widestField: a longer entry shows shortened.
void fitToEntries(QComboBox& box);
// The value it holds now shows whole, unscrolled: its frame, its margins and
// 2 pixels either side of the text; but no wider than widestField, so that
// no value widens its window past the screen: a longer one shows from its
// start and the rest is reached by scrolling inside the field.
void fitToText(QLineEdit& edit);
// The most a field's least width takes: a share of its screen's available width.
int widestField(const QWidget& field);
