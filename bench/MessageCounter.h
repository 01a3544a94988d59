#pragma once
// Counts the messages this process sends over sockets with sendmsg, which is
// how the COM runtime sends every request and one-way release: a benchmark
// reads it before and after to say how many messages one operation costs.
// The floor's echo uses send and is not counted.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace linkbench {

/** Messages sent with sendmsg by this process so far. */
std::uint64_t MessagesSent();

/** Sets the counter "messages": those sent since `before`, per iteration. */
void ReportMessages(benchmark::State& state, std::uint64_t before);

} // namespace linkbench
