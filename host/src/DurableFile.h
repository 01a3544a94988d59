#pragma once
// Whole-file reads and crash-safe replacement of a file, for the saved data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pagehost {

enum class ReadResult { kRead, kMissing, kTooLarge, kFailed };

/** Reads the regular file `path` whole into `bytes` when it is at most `maxSize` bytes; `error` says why not. */
ReadResult ReadWholeFile(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& bytes,
                         std::string& error);

/**
 * Replaces `path` by `bytes`: writes a temporary file beside it, flushes it
 * to the disk, renames it over `path` and flushes the folder, so that after a
 * crash the file is either the old one or the new one. False (with `error`,
 * the temporary file removed) when any step fails.
 */
bool ReplaceFileDurably(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

/**
 * Renames `path` to "<path>.bad-<UTC time>" (YYYYMMDDTHHMMSSZ, with "-2",
 * "-3", ... when that name is taken). Answers the new name; empty (with
 * `error`) when it could not be renamed.
 */
std::string MoveAside(const std::string& path, std::string& error);

} // namespace pagehost
