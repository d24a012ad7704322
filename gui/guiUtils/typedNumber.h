#pragma once
// The number an operator typed into an edit. The whole trimmed text must be
// one finite number written with '.', whatever the locale: "12,5" is no
// number (read as a prefix it would be 12), nor are "5 deg", "nan" and "inf".
// A caller that gets nothing sends and stores nothing and shows the current
// value again.
#include <QString>

#include <optional>

namespace typedNumber {

std::optional<double> read(const QString& text);

} // namespace typedNumber
