// Conversions between T-states and time, in integers so every printed time is exact.
// Clocks up to 18 GHz stay within 64 bits.
#pragma once

#include <cstdint>

namespace basz80::board {

inline constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

/// The first T-state at or after `nanoseconds`.
constexpr std::uint64_t tstate_at(std::uint64_t nanoseconds, std::uint64_t clock_hz) {
  return nanoseconds / kNanosecondsPerSecond * clock_hz +
         (nanoseconds % kNanosecondsPerSecond * clock_hz + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond;
}

/// The time of `tstate`, rounded down to `unit_per_second` (1000 for milliseconds).
constexpr std::uint64_t time_of(std::uint64_t tstate, std::uint64_t clock_hz, std::uint64_t unit_per_second) {
  return tstate / clock_hz * unit_per_second + tstate % clock_hz * unit_per_second / clock_hz;
}

static_assert(tstate_at(250'000'000, 4'000'000) == 1'000'000);
static_assert(tstate_at(1, 4'000'000) == 1);
static_assert(time_of(1'000'001, 4'000'000, 1000) == 250);

}  // namespace basz80::board
