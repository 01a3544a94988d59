#pragma once
// Results of host operations such as processing a command.

#include <sdk/IDs.h>

using ErrorCode = int32;

inline constexpr ErrorCode kSuccess = 0;
/** A failure without a more precise code. */
inline constexpr ErrorCode kFailure = 1;
