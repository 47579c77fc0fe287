// olndump: prints an outline font's header and directory and, per character, the identity number,
// set width and box that the installer's own processor computes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "outline/format.h"
#include "outline/outline.h"
#include "outline/processor.h"
#include "tool_cli.h"

namespace {

constexpr const char* usage = R"help(usage: olndump [options] FONT.OLN

Prints the header, the character directory and, for every character, its identity number, set
width and bounding box as the outline processor computes them for the host font converter's
transformation (1000 output units per em). The leading part of the file is loaded as the header's
load size says; characters beyond it are read on demand, as the converter reads them.

Options:
  --units N     output units per em (default 1000)
  --no-hinting  open the font with hinting off
  --whole       load the whole file
  -h, --help    this text
  --version     the version

Per character: index, identity, set width in 1/65536 em and in 1/1000 em, and the box
min x, max x, min y, max y in output units; "refused (code N)" when the processor refuses it.
Exit status 1 when the file cannot be read or the font does not open, 2 on bad usage.
)help";

// Used for a refused open; refused characters are printed with the bare code. A code without a
// case here still gives a printable text.
const char* errorMeaning(int code) {
  switch (code) {
    case outline::errorLoadTooSmall:
      return "loaded part smaller than required";
    case outline::errorTransformation:
      return "transformation cannot be represented";
    case outline::errorHeader:
      return "header not recognised";
    case outline::errorOutputStageRefused:
      return "output stage refused the transformation";
    case outline::errorOutputMode:
      return "output mode not supported";
    case outline::errorNotReady:
      return "no font open";
    case outline::errorReservedFlags:
      return "reserved flags set";
    case outline::errorCharacter:
      return "character missing or unreadable";
    default:
      return "unknown";
  }
}

// Prints a 16.16 fixed-point number with four decimals: 98304 / 65536 gives "1.5000". The longest
// result, "-32768.0000", fits well within the buffer.
std::string fixed(std::int32_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v / 65536.0);
  return text;
}

// Needs a font that has been opened successfully, because most values come from the processor's
// state and only a few directly from the file's bytes. `loaded` is the size of the part handed to
// the processor, which can be less than the file.
void printHeader(const std::vector<std::uint8_t>& file, std::int32_t loaded) {
  using namespace outline::format;
  const outline::OutlineProcessor& p = outline::processorState();
  std::printf("header\n");
  std::printf("  load size            %u (loaded %d of %zu bytes)\n", be32(file.data() + loadSize), loaded,
              file.size());
  std::printf("  character buffer     %u\n", be16(file.data() + characterBufferSize));
  std::printf("  private header at    %u\n", p.privateHeaderOffset);
  std::printf("  font id              %u\n", p.fontId);
  std::printf("  layout size          %u\n", be16(file.data() + layoutSize));
  std::printf("  characters           %u from index %u\n", p.characterCount, p.firstCharacterIndex);
  std::printf("  kerning              %u track at %u, %u pairs at %u\n", p.trackKernCount, p.trackKernOffset,
              p.pairKernCount, p.pairKernOffset);
  std::printf("  outline resolution   %u\n", p.outlineResolution);
  std::printf("  metric resolution    %u\n", p.metricResolution);
  std::printf("  font box             %d %d %d %d\n", p.fontBox[0], p.fontBox[1], p.fontBox[2], p.fontBox[3]);
  std::printf("  precision allowance  %u\n", p.precisionAllowance);
  // The directory's first byte tells the width of its entries: 3 bytes when it is not zero, else
  // 2. printDirectory makes the same test, and the two must agree.
  std::printf("  directory            at %u, %d-byte entries\n", p.directoryOffset,
              file[p.directoryOffset] != 0 ? 3 : 2);
  std::printf("  constraint table     at %u\n", p.constraintTableOffset);
  std::printf("  required load size   %u\n", p.requiredLoadSize);
  const outline::Precision& q = p.precision;
  const outline::TransformRecord& t = p.transform;
  std::printf("precision\n  multiplier places %d, position places %d, axis-aligned %s\n", q.multiplierPlaces,
              q.positionPlaces, q.axisAligned ? "yes" : "no");
  std::printf("  multipliers %d %d / %d %d, offsets %d %d, sources %u %u\n", t.mxx, t.mxy, t.myx, t.myy,
              t.xOffset, t.yOffset, t.outputXSource, t.outputYSource);
}

// Decodes the entries from the file's bytes instead of asking the processor, which supplies only
// the directory's place and the character count.
void printDirectory(const std::vector<std::uint8_t>& file) {
  const outline::OutlineProcessor& p = outline::processorState();
  const std::uint8_t* d = file.data() + p.directoryOffset;
  const bool wide = d[0] != 0;
  std::printf("directory\n");
  for (unsigned i = 0; i <= p.characterCount; ++i) {
    // The 1 skips the width byte. Entry 3 is at 1 + 3 * 3 = 10 in a wide directory and at 1 + 3 *
    // 2 = 7 in a narrow one.
    const std::size_t at = 1 + i * (wide ? 3 : 2);
    // Ends the listing at the first entry that would reach past the end of the file, so a cut file
    // shows what it still has.
    if (p.directoryOffset + at + (wide ? 3 : 2) > file.size()) break;
    const std::uint32_t offset = wide ? outline::format::keyed24(d + at) : outline::format::keyed16(d + at);
    std::printf("  %5u %8u\n", i, offset);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  long perEm = 1000;
  bool noHinting = false;
  bool whole = false;
  const std::string name = toolcli::programName(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << toolcli::usageText(usage, "olndump", name);
      return 0;
    } else if (a == "--version") {
      std::cout << toolcli::versionText(name);
      return 0;
    } else if (a == "--units" && i + 1 < argc) {
      // Text that does not start with a number gives 0, which the range check after the loop
      // refuses. When --units is the last argument, this branch is not taken and it is reported as
      // an unknown option.
      perEm = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--no-hinting") {
      noHinting = true;
    } else if (a == "--whole") {
      whole = true;
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << name << ": unknown option " << a << " (see --help)\n";
      return toolcli::usageError;
    } else if (!path.empty()) {
      std::cerr << name << ": one font file, please (see --help)\n";
      return toolcli::usageError;
    } else {
      path = a;
    }
  }
  // The upper limit keeps perEm * 65536 within a signed 32-bit number: 32767 gives 2147418112,
  // while 32768 would be one more than the largest value.
  if (path.empty() || perEm <= 0 || perEm > 32767) {
    std::cerr << name << ": give one font file and units of 1 to 32767 (see --help)\n";
    return toolcli::usageError;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  // Stream buffer iterators do not set the stream's end-of-file state, so good() still holds after
  // a full read and is false when the open failed. The size test covers the two bytes of
  // characterBufferSize read below.
  if (!in.good() || file.size() < outline::format::characterBufferSize + 2) {
    std::cerr << "olndump: " << path << ": cannot be read or too short\n";
    return 1;
  }
  // Only the low 16 bits of the stored load size count here: 0x12000 would load 0x2000 bytes.
  // printHeader shows the full stored value next to the size used.
  const std::uint32_t wanted =
      whole ? file.size() : (outline::format::be32(file.data() + outline::format::loadSize) & 0xFFFF);
  // A load size larger than the file is cut to the file's length.
  const auto loaded = static_cast<std::int32_t>(std::min<std::size_t>(wanted, file.size()));

  std::vector<std::uint8_t> characterBuffer(
      outline::format::be16(file.data() + outline::format::characterBufferSize));
  int lastError = 0;
  // The first hook serves the processor's reads on demand from the file in memory; the second
  // notes the latest error code. Both hold references to locals of main, which must outlive the
  // processor's use of them. They are set before the open because a refused open reports its code
  // through the second.
  outline::setProcessorHooks(
      {[&](std::uint32_t offset, std::uint16_t length, std::uint16_t keep) {
         // A read starting at or past the end of the file gives 0 bytes, and one that crosses the
         // end is shortened. The subtraction cannot wrap, as the offset is compared first.
         const std::size_t n = offset < file.size() ? std::min<std::size_t>(length, file.size() - offset) : 0;
         // The new bytes go in after the first `keep` bytes of the buffer, which stay as they are.
         std::memcpy(characterBuffer.data() + keep, file.data() + offset, n);
         // Points at the new bytes, not at the buffer's start, and gives the number really copied,
         // which can be less than the length asked for.
         return outline::FontBuffer{characterBuffer.data() + keep, static_cast<std::int32_t>(n)};
       },
       [&](int code) { lastError = code; }});
  outline::resetProcessor();
  // Although the whole file is in memory, the processor is told of the first `loaded` bytes only,
  // so characters beyond them have to come through the read hook.
  const outline::FontBuffer buffer{file.data(), loaded};
  outline::RenderSpec renderSpec;
  renderSpec.buffer = &buffer;
  // The scale is in 16.16 fixed point: 1000 units per em become 65536000. The same value on both
  // axes keeps the proportions.
  renderSpec.xx = renderSpec.yy = static_cast<std::int32_t>(perEm * 65536);
  renderSpec.specFlags = noHinting ? outline::specNoHinting : 0;
  if (!outline::openOutlineFont(renderSpec)) {
    std::printf("open refused (code %d: %s)\n", lastError, errorMeaning(lastError));
    return 1;
  }
  printHeader(file, loaded);
  printDirectory(file);

  const outline::OutlineProcessor& p = outline::processorState();
  std::printf("characters\n");
  for (unsigned n = 0; n < p.characterCount; ++n) {
    // Character indexes start at the font's own first index, unlike the directory listing, which
    // counts from 0. The cast matches the 16-bit index of the calls below.
    const auto index = static_cast<std::uint16_t>(p.firstCharacterIndex + n);
    // Cleared for each character, so that a refusal does not show the code of an earlier one. It
    // is done before all three calls, so the code printed is the last that any of them reported.
    lastError = 0;
    const std::uint16_t id = outline::readCharacterId(index);
    const std::int32_t width = outline::characterSetWidth(index);
    outline::CharacterBox box;
    const bool boxed = outline::characterBox(index, box);
    // A width of 32768 gives 500. The product is formed in 64 bits because widths above 2147483
    // would overflow 32 bits; the division drops the fraction.
    const auto thousandths = static_cast<long>(static_cast<std::int64_t>(width) * 1000 / 65536);
    std::printf("  %5u id %5u width %8d = %5ld/1000 em", index, id, width, thousandths);
    if (boxed) {
      // Each call returns a string of its own that lives until printf has finished, so four
      // results can be used in one statement.
      std::printf(" box %s %s %s %s\n", fixed(box.minX).c_str(), fixed(box.maxX).c_str(),
                  fixed(box.minY).c_str(), fixed(box.maxY).c_str());
    } else {
      std::printf(" refused (code %d)\n", lastError);
    }
  }
  // Refused characters do not change the exit status; once the font has opened, it is 0.
  return 0;
}
