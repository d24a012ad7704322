#pragma once
// A closed combo box whose least width is that of its longest entry, so that
// the layout around it never makes it narrower than its current entry needs.
#include <QComboBox>

// Call after the entries change; measured in the font the style sheet gives the box.
void fitToEntries(QComboBox& box);
