#pragma once
// Whole-file reads and crash-safe replacement of a file, for the saved data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pagehost {

enum class ReadResult { kRead, kMissing, kTooLarge, kNotRegular, kFailed };

/**
 * Reads the regular file `path` whole into `bytes` when it is at most
 * `maxSize` bytes; `error` says why not. Never waits for a writer: a FIFO,
 * folder, socket or device is kNotRegular (`error` names its kind) without
 * being read.
 */
ReadResult ReadWholeFile(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& bytes,
                         std::string& error);

/**
 * Replaces `path` by `bytes`: writes a temporary file of a name no other
 * writer uses ("<path>.tmp-XXXXXX") beside it, flushes it to the disk,
 * renames it over `path` and flushes the folder, so that after a crash the
 * file is either the old one or the new one. False (with `error`, the
 * temporary file removed) when any step fails.
 */
bool ReplaceFileDurably(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

/**
 * Removes the temporary files that writers of `path` left behind when they
 * were killed in the middle of a replacement. Only while holding the
 * folder's lock (FolderLock.h), when no writer can be in the middle of one.
 */
void RemoveLeftoverTemporaries(const std::string& path);

/**
 * Renames `path` to "<path>.bad-<UTC time>" (YYYYMMDDTHHMMSSZ, with "-2",
 * "-3", ... when that name is taken). Answers the new name; empty (with
 * `error`) when it could not be renamed.
 */
std::string MoveAside(const std::string& path, std::string& error);

} // namespace pagehost
