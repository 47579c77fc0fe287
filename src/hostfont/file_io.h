// Guarded reads, writes and seeks for the writer's files: each abandons the build when the file
// services report a failure, so the writer's steps read as a plain sequence.
#pragma once

#include <cstdint>

#include "platform/dos/stream.h"

namespace hostfont::detail {

// What a read that finds the end of the file before its first byte means.
enum class AtEnd { silent, shortRead };

// Reads exactly `count` bytes. A read that comes back short shows "&&err_rderr"; one that finds the
// end of the file at once abandons without a message unless `atEnd` calls it short.
void readExactly(platform::Stream& stream, void* buffer, std::int32_t count, AtEnd atEnd);
// Reads up to `count` bytes: how many, 0 at the end of the file.
std::int32_t readUpTo(platform::Stream& stream, void* buffer, std::int32_t count);
void writeAll(platform::Stream& stream, const void* buffer, std::int32_t count);
void writeZeros(platform::Stream& stream, std::int32_t count);
// -1 is the end of the file.
void seekTo(platform::Stream& stream, std::int32_t position);
std::int32_t positionOf(platform::Stream& stream);

}  // namespace hostfont::detail
