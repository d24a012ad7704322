#pragma once
// The state of every window and widget, written to the standard error stream
// after a fault of the GUI thread. Runs on the GUI thread while the Qt
// application exists.
#include <iosfwd>

class QObject;

void printGuiFaultReportToStdCerr();
// One object and everything below it, from the given depth on.
void printGuiFaultReport(std::ostream& out, const QObject* object, int depth);
