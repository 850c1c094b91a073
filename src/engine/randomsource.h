#pragma once

#include <cstdint>

// The slideshow's pseudo-random picks: non-negative 31-bit values from a
// generator that starts from the same state in every run, so a random show
// repeats itself from run to run. (Park and Miller's minimal standard
// generator, multiplier 48271.)
class RandomSource
{
public:
    std::int32_t next()
    {
        m_state = static_cast<std::uint32_t>((std::uint64_t(m_state) * 48271u) % 2147483647u);
        return static_cast<std::int32_t>(m_state);
    }

private:
    std::uint32_t m_state = 1;
};
