#include "placement.h"

#include <cmath>
#include <limits>

namespace {

// trunc of an extended value into an int; values beyond the int range (only
// reachable with a degenerate ratio) are pinned rather than left undefined.
int truncToInt(long double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::trunc(value));
}

} // namespace

QRect placePicture(int w, int h, int W, int H)
{
    if (W >= w && H >= h)
        return QRect((W - w) / 2, (H - h) / 2, w, h);

    // Both ratios are held in double precision; the offsets below are
    // worked from them in extended precision.
    const double r = static_cast<double>(w) / static_cast<double>(h);
    const double R = static_cast<double>(W) / static_cast<double>(H);

    if (r == R || std::isunordered(r, R))
        return QRect(0, 0, W, H);

    if (r > R) {
        const long double height = static_cast<long double>(W) / static_cast<long double>(r);
        const long double top = (static_cast<long double>(H) - height) * 0.5L;
        return QRect(0, truncToInt(top), W, truncToInt(height));
    }
    const long double width = static_cast<long double>(H) * static_cast<long double>(r);
    const long double left = (static_cast<long double>(W) - width) * 0.5L;
    return QRect(truncToInt(left), 0, truncToInt(width), H);
}
