#pragma once
// The grey, faded copy of an image that switches, rollers and panels show
// while they are inactive.
#include <QPixmap>

// Every pixel becomes grey = (11 red + 16 green + 5 blue) / 32 in all three
// channels, with a third of its alpha.
QPixmap makeDisabledPixmap(const QPixmap& image);
