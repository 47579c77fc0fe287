// A FAT12 or FAT16 diskette image, read as DOS reads a diskette: the geometry from the boot sector's
// BIOS parameter block (or, on the earliest disks that have none, from the image's size and the media
// byte that starts its FAT), the first FAT, and directories in the order of their entries. The image
// is only ever read, through a byte source, and every read is checked against both the image and the
// disk's own bounds: a damaged image gives an error at mount or a damaged directory or file later,
// never a read outside the image, a loop or a crash.
//
// Reads are few and large: the boot sector, the whole FAT and the root directory at mount; each
// subdirectory once, when first asked for; a file's data in runs of contiguous clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_names.h"

namespace platform {

// Where an image's bytes come from: a host file, or memory (tests, fuzzing).
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when they are not all there or the host fails.
  virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// A host file opened read-only; nullptr with `error` (the host's reason) when it cannot be opened.
std::shared_ptr<ImageSource> openImageFile(const std::string& path, std::string& error);
std::shared_ptr<ImageSource> memoryImage(std::vector<std::uint8_t> bytes);

struct DiskGeometry {
  std::uint32_t bytesPerSector = 512;
  std::uint32_t sectorsPerCluster = 1;
  std::uint32_t reservedSectors = 1;
  std::uint32_t fatCount = 2;
  std::uint32_t rootEntries = 224;
  std::uint32_t totalSectors = 2880;
  std::uint32_t sectorsPerFat = 9;
  std::uint8_t media = 0xF0;
};

// The standard diskettes, for images without a parameter block (and for tests and seeds).
struct StandardDiskette {
  const char* name;
  std::uint64_t bytes;
  DiskGeometry geometry;
};
// clang-format off
inline constexpr StandardDiskette standardDiskettes[] = {
    {"160 KB",  163840, {512, 1, 1, 2,  64,  320, 1, 0xFE}},
    {"180 KB",  184320, {512, 1, 1, 2,  64,  360, 2, 0xFC}},
    {"320 KB",  327680, {512, 2, 1, 2, 112,  640, 1, 0xFF}},
    {"360 KB",  368640, {512, 2, 1, 2, 112,  720, 2, 0xFD}},
    {"720 KB",  737280, {512, 2, 1, 2, 112, 1440, 3, 0xF9}},
    {"1.2 MB", 1228800, {512, 1, 1, 2, 224, 2400, 7, 0xF9}},
    {"1.44 MB", 1474560, {512, 1, 1, 2, 224, 2880, 9, 0xF0}},
    {"1.68 MB", 1720320, {512, 4, 1, 2,  16, 3360, 3, 0xF0}},  // DMF
    {"2.88 MB", 2949120, {512, 2, 1, 2, 240, 5760, 9, 0xF0}},
};
// clang-format on

// A directory entry as DOS shows it.
struct ImageEntry {
  std::string name;  // "NAME.EXT", upper case, code page 437; "." and ".." as themselves
  FcbName fcb{};     // the blank-padded form searches compare
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  std::uint16_t firstCluster = 0;
  bool directory() const { return (attributes & 0x10) != 0; }
};

// Where a file's bytes lie in the image: runs of contiguous clusters, in file order.
struct FileMap {
  struct Run {
    std::uint64_t imageOffset = 0;
    std::uint64_t length = 0;
  };
  std::vector<Run> runs;
  std::uint32_t size = 0;           // the directory entry's size
  std::uint64_t readableBytes = 0;  // < size when the chain is damaged before the file's end
};

class FatImage {
 public:
  // Reads the boot sector, the first FAT and the root directory. nullptr with `error` saying what is
  // wrong when the source holds no usable FAT12 or FAT16 disk.
  static std::unique_ptr<FatImage> mount(std::shared_ptr<ImageSource> source, std::string& error);

  const DiskGeometry& geometry() const { return geometry_; }
  int fatBits() const { return fatBits_; }
  std::uint32_t clusterCount() const { return clusterCount_; }
  std::uint32_t clusterBytes() const { return geometry_.bytesPerSector * geometry_.sectorsPerCluster; }
  std::uint32_t freeClusters() const { return freeClusters_; }
  // The root directory's volume label, trailing blanks dropped; empty when there is none.
  std::string volumeLabel() const;
  // Its entry, for searches that ask for the label ("NAME.EXT" form, the 11 bytes as its FCB name).
  const std::optional<ImageEntry>& labelEntry() const { return label_; }
  const std::shared_ptr<ImageSource>& source() const { return source_; }

  // The root directory's entries, in entry order up to its end mark: 8.3 names only, without
  // long-name parts, deleted entries or volume labels.
  const std::vector<ImageEntry>& root() const { return root_; }
  // The entries of the subdirectory `entry` names, the same way; read once and kept (the pointer
  // holds until the next call). nullptr when the directory is damaged: its chain leaves the disk or
  // loops, or ends in a bad or free cluster before its end mark, or the image cannot give it.
  const std::vector<ImageEntry>* subdirectory(const ImageEntry& entry);

  // The first entry of `entries` named `fcb`.
  static const ImageEntry* find(const std::vector<ImageEntry>& entries, const FcbName& fcb);

  // The runs of a file's clusters, as far as its chain holds up to its size.
  FileMap mapFile(const ImageEntry& entry) const;
  // Reads `count` bytes at `position` of a mapped file, all within `map.readableBytes`; false when
  // the image cannot give them (shorter than its parameter block says, or a host failure).
  bool readFile(const FileMap& map, std::uint64_t position, void* buffer, std::size_t count) const;

 private:
  FatImage() = default;
  std::uint32_t fatEntry(std::uint32_t cluster) const;
  std::uint64_t clusterOffset(std::uint32_t cluster) const;
  // Follows a chain from `first` for at most `limit` clusters into `clusters`: false when it leaves
  // the disk, loops, or meets a bad or free cluster first (`clusters` then holds the sound part).
  bool chain(std::uint32_t first, std::uint64_t limit, std::vector<std::uint32_t>& clusters) const;
  bool readClusters(const std::vector<std::uint32_t>& clusters, std::vector<std::uint8_t>& bytes) const;

  std::shared_ptr<ImageSource> source_;
  DiskGeometry geometry_;
  int fatBits_ = 12;
  std::uint32_t clusterCount_ = 0;
  std::uint32_t freeClusters_ = 0;
  std::uint64_t dataOffset_ = 0;
  std::vector<std::uint8_t> fat_;
  std::optional<ImageEntry> label_;
  std::vector<ImageEntry> root_;
  // Subdirectories read so far, by first cluster; an empty optional: found damaged.
  std::unordered_map<std::uint16_t, std::optional<std::vector<ImageEntry>>> directories_;
  std::size_t keptEntries_ = 0;
};

// The entries of a directory's raw bytes, in order up to the end mark (an entry starting with 0);
// `label` gets the first volume label met. `endMark` says whether the end mark was met.
std::vector<ImageEntry> parseDirectory(const std::uint8_t* bytes, std::size_t size,
                                       std::optional<ImageEntry>* label, bool* endMark);

}  // namespace platform
