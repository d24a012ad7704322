#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"

#include <cmath>
#include <limits>

namespace lcp {

int32_t dataWindowHeader_t::base() const {
    return start > stop ? int32_t(int16_t(start)) : int32_t(start);
}

// The header comes from the network: a window of fewer than two points, or
// (for indexOf) with a zero-width axis, has no scale, and dividing by it
// would give infinities and NaN that callers could take for indexes.
double dataWindowHeader_t::valueAt(size_t index) const {
    if (points < 2)
        return std::numeric_limits<double>::quiet_NaN();
    const int32_t span = int32_t(stop) - base();
    return (double(span) / double(points - 1) * double(uint64_t(index)) + base()) * 0.1;
}

int dataWindowHeader_t::indexOf(double value) const {
    const double t = value * 10.0;
    const double b = base();
    if (!(b <= t) || !(t <= double(stop)))
        return -1;
    const int32_t span = int32_t(stop) - base();
    if (points < 2 || span == 0)
        return -1;
    return static_cast<int>(std::round(double(points - 1) * (t - b) / double(span)));
}

} // namespace lcp
