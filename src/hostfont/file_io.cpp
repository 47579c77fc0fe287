/*
 * Moves blocks between memory and the font files through the guarded file calls, in pieces small
 * enough for their status value. Callers check no error codes: a failure ends in abandonBuild,
 * which buildHostFonts catches to close the files and delete the temporary one. Transfers start at
 * the stream's current position, so callers seek first where that matters.
 */
#include "hostfont/file_io.h"

#include <algorithm>

#include "dosfile/guard.h"
#include "hostfont/writer.h"
#include "screen/textbox.h"

namespace hostfont::detail {

namespace {

// The wrappers report a byte count in a 16-bit status, so larger transfers go in pieces.
constexpr std::int32_t pieceSize = 16384;

}  // namespace

void readExactly(platform::Stream& stream, void* buffer, std::int32_t count, AtEnd atEnd) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int32_t done = 0;
  while (done < count) {
    const std::int32_t piece = std::min(count - done, pieceSize);
    const dosfile::FileStatus read = dosfile::guardedRead(stream, bytes + done, static_cast<int>(piece));
    if (read == dosfile::StatusAbort) abandonBuild();
    // Silence covers only a file that ends before the first byte; one that ends later is reported
    // as a read error.
    if (read == dosfile::StatusEndOfFile && done == 0 && atEnd == AtEnd::silent) abandonBuild();
    if (read < piece) {
      screen::showMessage("&&err_rderr");
      abandonBuild();
    }
    done += read;
  }
}

// Reaching the end of the file is no failure here: the count returned is simply smaller, possibly
// 0.
std::int32_t readUpTo(platform::Stream& stream, void* buffer, std::int32_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int32_t done = 0;
  while (done < count) {
    const std::int32_t piece = std::min(count - done, pieceSize);
    const dosfile::FileStatus read = dosfile::guardedRead(stream, bytes + done, static_cast<int>(piece));
    if (read == dosfile::StatusEndOfFile) break;
    if (read < 0) abandonBuild();
    done += read;
    // A short piece means the end was reached. A request for 40000 bytes goes as 16384, 16384 and
    // 7232.
    if (read < piece) break;
  }
  return done;
}

void writeAll(platform::Stream& stream, const void* buffer, std::int32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t piece = std::min(count - done, pieceSize);
    // A partial write counts as failure, so a full disk cannot leave a gap unnoticed.
    if (dosfile::guardedWrite(stream, bytes + done, static_cast<int>(piece)) != piece) abandonBuild();
    done += piece;
  }
}

void writeZeros(platform::Stream& stream, std::int32_t count) {
  static constexpr std::uint8_t zeros[512] = {};
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t piece = std::min<std::int32_t>(count - done, sizeof zeros);
    writeAll(stream, zeros, piece);
    done += piece;
  }
}

void seekTo(platform::Stream& stream, std::int32_t position) {
  if (dosfile::guardedSeek(stream, position) != 0) abandonBuild();
}

std::int32_t positionOf(platform::Stream& stream) {
  const std::int32_t position = stream.tell();
  // tell is called directly, without a guarded wrapper, so the message has to be shown here.
  if (position < 0) {
    screen::showMessage("&&err_inval");
    abandonBuild();
  }
  return position;
}

}  // namespace hostfont::detail
