// Diskette images from outside: the boot sector, the FAT and the directories mutated. Mounts the
// image from memory, walks every directory it can reach and reads every file through its cluster
// runs. Traps when a result breaks what the virtual DOS relies on; the sanitizers catch any read
// outside the image. The first byte names the size the rest is padded to with zeros (0: none,
// 1 to 9: a standard diskette, from 10 on (N - 9) x 64 KB), so that seeds of every geometry fit
// in a small input.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos/fat_image.h"

namespace {

using platform::FatImage;
using platform::ImageEntry;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Reads a file in pieces that cross its runs; the pieces are placed in an exact-size buffer.
void readFile(const FatImage& image, const ImageEntry& entry) {
  const platform::FileMap map = image.mapFile(entry);
  require(map.readableBytes <= entry.size);
  std::uint64_t total = 0;
  for (const platform::FileMap::Run& run : map.runs) {
    require(run.length > 0);
    total += run.length;
  }
  require(total == map.readableBytes);
  const std::uint64_t limit = std::min<std::uint64_t>(map.readableBytes, 1 << 18);
  for (std::uint64_t at = 0; at < limit;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(limit - at, 1000 + at % 7000));
    std::vector<std::uint8_t> buffer(piece);
    image.readFile(map, at, buffer.data(), buffer.size());  // may fail: the image may end first
    at += piece;
  }
  std::uint8_t byte = 0;
  require(!image.readFile(map, map.readableBytes, &byte, 1));  // never past what the chain holds
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  const std::uint8_t pad = data[0];
  std::size_t padded = 0;
  if (pad >= 1 && pad <= std::size(platform::standardDiskettes))
    padded = platform::standardDiskettes[pad - 1].bytes;
  else if (pad >= 10)
    padded = std::size_t{pad - 9u} * 65536;
  if (padded > bytes.size()) bytes.resize(padded);

  std::string error;
  std::unique_ptr<FatImage> image = FatImage::mount(platform::memoryImage(std::move(bytes)), error);
  if (!image) {
    require(!error.empty());
    return 0;
  }
  require(image->fatBits() == 12 || image->fatBits() == 16);
  require(image->clusterCount() > 0 && image->freeClusters() <= image->clusterCount());
  require(image->volumeLabel().size() <= 11);

  // Breadth first, a bounded number of directories: a damaged disk can name one directory in many.
  std::deque<ImageEntry> pending;
  for (const ImageEntry& entry : image->root()) pending.push_back(entry);
  int directories = 0;
  while (!pending.empty()) {
    const ImageEntry entry = pending.front();
    pending.pop_front();
    require(!entry.name.empty() && entry.name.size() <= 12);
    if (!entry.directory()) {
      readFile(*image, entry);
      continue;
    }
    if (entry.name == "." || entry.name == ".." || ++directories > 32) continue;
    if (const std::vector<ImageEntry>* inside = image->subdirectory(entry)) {
      for (const ImageEntry& child : *inside) {
        if (pending.size() < 4096) pending.push_back(child);
      }
    }
  }
  return 0;
}
