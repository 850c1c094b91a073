#pragma once

#include <chrono>
#include <cstdint>

// The slideshow's pseudo-random picks: non-negative 31-bit values from Park
// and Miller's minimal standard generator (multiplier 48271). The program
// seeds it once per run from the clock, so that a random show differs from
// run to run; a fixed seed repeats a sequence (seed 1 gives minstd_rand's).
class RandomSource
{
public:
    explicit RandomSource(std::uint32_t seed = 1)
        // The generator's state lies in 1 .. modulus - 1: at 0 it would stay
        // there.
        : m_state(seed % Modulus == 0 ? 1 : seed % Modulus)
    {
    }

    // A seed that differs from run to run.
    static std::uint32_t clockSeed()
    {
        const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
    }

    std::int32_t next()
    {
        m_state = static_cast<std::uint32_t>((std::uint64_t(m_state) * 48271u) % Modulus);
        return static_cast<std::int32_t>(m_state);
    }

private:
    static constexpr std::uint32_t Modulus = 2147483647u;
    std::uint32_t m_state;
};
