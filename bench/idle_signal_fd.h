// The descriptor on which a start-up probe reports its window shown and
// idle (see idle_signal.h); the benchmark opens it as a pipe.
#pragma once

namespace kelmora::bench {

inline constexpr int kIdleSignalFd = 3;

}  // namespace kelmora::bench
