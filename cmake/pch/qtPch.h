// The standard and Qt widget headers of the GUI libraries.
#pragma once
#include "stdPch.h"
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
