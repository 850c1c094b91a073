#pragma once

#include <algorithm>

// How long each picture stays, in whole seconds: the switch, the interval
// typed, the arrow keys and the slideshow all keep to this range.
inline constexpr int MinInterval = 1;
inline constexpr int MaxInterval = 120;
inline constexpr int DefaultInterval = 3;

inline constexpr int clampInterval(int seconds)
{
    return std::clamp(seconds, MinInterval, MaxInterval);
}
