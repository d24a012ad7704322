#pragma once
// Runs GUI test code under each comma locale the way the program's GUI runs
// there: the C library's locale switched and Qt's default locale German.
#include "support/commaLocales.h"

#include <QLocale>

namespace kvTest {

template <class Check>
void underGuiCommaLocales(Check&& check) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char* name : commaLocales) {
        SCOPED_TRACE(name);
        scopedLocale locale(name);
        EXPECT_TRUE(locale.commaActive()) << name << " is missing; scripts/setup.sh generates it";
        if (locale.commaActive())
            check();
    }
    // Restored on every path, so a failed check leaves no German default behind.
    QLocale::setDefault(previous);
}

} // namespace kvTest
