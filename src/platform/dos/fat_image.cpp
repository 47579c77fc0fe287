/*
 * Serves the directories and files of a FAT12 or FAT16 disk image through a source that delivers
 * bytes by offset, either a host file or memory. Mounting settles the geometry, then loads the FAT
 * and the root directory, and the later steps rely on those copies. A path is followed by finding
 * an 11-byte name among a directory's entries and then parsing the cluster chain of the
 * subdirectory found. A file's chain is first turned into a map of contiguous byte runs, and reads
 * are answered from that map. Parsed subdirectories are kept by first cluster, failures included,
 * so a repeated lookup reads nothing.
 */
#include "platform/dos/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "binary/binary.h"

namespace platform {

namespace {

constexpr std::size_t bootSectorSize = 512;
constexpr std::size_t entrySize = 32;
constexpr std::uint8_t attributeVolume = 0x08;
constexpr std::uint8_t attributeLongName = 0x0F;  // read-only, hidden, system and volume together
// DOS decides between FAT12 and FAT16 by the cluster count alone; from 65,525 on it is FAT32.
constexpr std::uint32_t fat16Clusters = 4085;
constexpr std::uint32_t fat32Clusters = 65525;
// The most entries a FAT directory can hold; a longer chain is read no further.
constexpr std::uint64_t maxDirectoryBytes = 65536 * entrySize;
// Above this many kept subdirectory entries, what is kept is dropped and read again when asked.
constexpr std::size_t maxKeptEntries = 1 << 20;

// A power of two has a single bit set, so taking away that bit leaves zero: 512 & 511 is 0, but
// 384 & 383 is 256. Zero would pass the bit test and is refused separately.
bool powerOfTwo(std::uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Owns the descriptor and closes it when destroyed; it cannot be copied, because a second owner
// would close the same number again. The size is the one found at opening and is not refreshed.
class FileSource final : public ImageSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      // pread may deliver less than asked, so the loop continues after the bytes already received.
      // Naming the offset in the call leaves the descriptor's own file position out of it.
      const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // a host failure, or the image ends here (shorter than it was)
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemorySource final : public ImageSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    // The offset is tested first so that the subtraction cannot wrap, and offset + count, which
    // could overflow, is never formed.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count > 0) std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The parameter block's fields, when each lies in the range DOS accepts; else why not.
bool readParameterBlock(const binary::Reader& boot, DiskGeometry& g, std::string& problem) {
  // The fields are stored before they are judged, so a false return leaves rejected values in `g`;
  // mount then has to replace them from its table of standard diskettes.
  g.bytesPerSector = boot.word(11);
  g.sectorsPerCluster = boot.byte(13);
  g.reservedSectors = boot.word(14);
  g.fatCount = boot.byte(16);
  g.rootEntries = boot.word(17);
  // The 16-bit sector count is zero when the disk's size is given in the 32-bit field instead.
  g.totalSectors = boot.word(19) != 0 ? boot.word(19) : boot.longWord(32);
  g.media = boot.byte(21);
  g.sectorsPerFat = boot.word(22);
  // The checks stop at the first failure, so `problem` names one fault even when several fields
  // are wrong. Passing them also rules out a zero divisor in the layout arithmetic.
  if (!powerOfTwo(g.bytesPerSector) || g.bytesPerSector < 128 || g.bytesPerSector > 4096)
    problem = "a sector size of " + std::to_string(g.bytesPerSector) + " bytes";
  else if (!powerOfTwo(g.sectorsPerCluster))
    problem = std::to_string(g.sectorsPerCluster) + " sectors per cluster";
  else if (g.reservedSectors == 0)
    problem = "no boot sector among its reserved sectors";
  else if (g.fatCount == 0 || g.fatCount > 4)
    problem = std::to_string(g.fatCount) + " FATs";
  else if (g.rootEntries == 0)
    problem = "no root directory";
  else if (g.totalSectors == 0)
    problem = "a disk of no sectors";
  else if (g.media < 0xF8 && g.media != 0xF0)
    problem = "no media byte";
  else if (g.sectorsPerFat == 0)
    problem = "FATs of no sectors";
  else
    return true;
  return false;
}

// What follows from a geometry by arithmetic alone; mount copies it into the image.
struct Layout {
  std::uint64_t systemSectors = 0;  // boot area, FATs and root directory
  std::uint32_t clusters = 0;
  int fatBits = 12;
  std::uint64_t fatBytes = 0;  // what the clusters need of the first FAT
};

// Rounds up to whole sectors: 224 entries take 7168 bytes, 14 sectors of 512, while 100 entries
// take 3200 bytes and occupy 7.
std::uint64_t rootSectors(const DiskGeometry& g) {
  return (std::uint64_t{g.rootEntries} * entrySize + g.bytesPerSector - 1) / g.bytesPerSector;
}

// The disk a geometry describes, if it holds together and fits in an image of `size` bytes.
bool layOut(const DiskGeometry& g, std::uint64_t size, Layout& out, std::string& problem) {
  // With 1 reserved sector, 2 FATs of 9 sectors and 224 root entries this is 1 + 18 + 14 = 33
  // sectors. On a disk of 2880 sectors, 2847 remain for data.
  out.systemSectors = g.reservedSectors + std::uint64_t{g.fatCount} * g.sectorsPerFat + rootSectors(g);
  // Must come before the subtraction below, which is unsigned and would wrap to a huge cluster
  // count.
  if (out.systemSectors >= g.totalSectors) {
    problem =
        "its parameter block leaves no data area on a disk of " + std::to_string(g.totalSectors) + " sectors";
    return false;
  }
  // Sectors left over at the end that do not fill a cluster are dropped by the division.
  const std::uint64_t clusters = (g.totalSectors - out.systemSectors) / g.sectorsPerCluster;
  if (clusters == 0) {
    problem = "its parameter block leaves no room for a cluster";
    return false;
  }
  if (clusters >= fat32Clusters) {
    problem = "its parameter block describes " + std::to_string(clusters) + " clusters, a FAT32 disk";
    return false;
  }
  out.clusters = static_cast<std::uint32_t>(clusters);
  out.fatBits = clusters < fat16Clusters ? 12 : 16;
  // Cluster numbers start at 2, so the FAT has two more entries than the disk has clusters.
  const std::uint64_t entries = clusters + 2;
  // A 12-bit entry takes a byte and a half, rounded up to whole bytes: 2847 clusters need 2849
  // entries, or 4274 bytes, which fits in 9 sectors of 512.
  out.fatBytes = out.fatBits == 12 ? (entries * 3 + 1) / 2 : entries * 2;
  if (out.fatBytes > std::uint64_t{g.sectorsPerFat} * g.bytesPerSector) {
    problem = "its parameter block gives each FAT " + std::to_string(g.sectorsPerFat) +
              " sectors, too few for " + std::to_string(clusters) + " clusters";
    return false;
  }
  // The data area may be cut short (some tools trim the unused end of an image): a file there
  // fails when it is read. Without its FAT and root directory the disk cannot be read at all.
  const std::uint64_t systemBytes = out.systemSectors * g.bytesPerSector;
  if (systemBytes > size) {
    problem = "its parameter block puts the end of the root directory at byte " +
              std::to_string(systemBytes) + ", but the image holds only " + std::to_string(size) + " bytes";
    return false;
  }
  return true;
}

// Removes only the padding at the end; blanks inside a name stay, and a field of nothing but
// blanks gives an empty string.
std::string trimBlanks(const std::uint8_t* bytes, std::size_t count) {
  std::string text(reinterpret_cast<const char*>(bytes), count);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::shared_ptr<ImageSource> openImageFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISREG(info.st_mode) ? std::strerror(errno) : "not a regular file";
    ::close(fd);
    return nullptr;
  }
  // The source takes over the descriptor here; the failure paths above have to close it
  // themselves.
  return std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::shared_ptr<ImageSource> memoryImage(std::vector<std::uint8_t> bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

namespace {

// The entry of a name in its 11 stored bytes, as DOS shows it in a search.
ImageEntry entryNamed(const std::uint8_t* raw, std::string base, const std::string& extension) {
  const binary::Reader e(std::span<const std::uint8_t>(raw, entrySize));
  ImageEntry entry;
  // An entry without an extension gets no dot.
  entry.name = extension.empty() ? std::move(base) : base + "." + extension;
  std::memcpy(entry.fcb.data(), raw, entry.fcb.size());
  entry.attributes = e.byte(11) & 0x3F;
  entry.time = e.word(22);
  entry.date = e.word(24);
  entry.firstCluster = e.word(26);
  // The size field of a directory is ignored and reported as 0.
  entry.size = entry.directory() ? 0 : e.longWord(28);
  return entry;
}

}  // namespace

std::vector<ImageEntry> parseDirectory(const std::uint8_t* bytes, std::size_t size,
                                       std::optional<ImageEntry>* label, bool* endMark) {
  std::vector<ImageEntry> entries;
  bool ended = false;
  bool labelSeen = false;
  // A trailing piece shorter than an entry is not looked at.
  for (std::size_t at = 0; at + entrySize <= size; at += entrySize) {
    const std::uint8_t* e = bytes + at;
    // A zero first byte ends the directory, and whatever lies behind it is ignored. The caller
    // learns through `endMark` whether this mark was met or the bytes simply ran out.
    if (e[0] == 0x00) {
      ended = true;
      break;
    }
    if (e[0] == 0xE5) continue;  // deleted
    const std::uint8_t attributes = e[11] & 0x3F;
    // Has to precede the volume test below: a long-name entry also has the volume bit set and
    // would otherwise be taken for the disk's label.
    if (attributes == attributeLongName) continue;
    // A private copy, since the first byte may have to be changed and the caller's bytes are
    // const. The deleted test above must see the stored byte, before 05h becomes E5h.
    std::uint8_t raw[entrySize];
    std::memcpy(raw, e, entrySize);
    if (raw[0] == 0x05) raw[0] = 0xE5;  // a name that starts with E5h is stored with 05h
    const std::string base = trimBlanks(raw, 8);
    const std::string extension = trimBlanks(raw + 8, 3);
    if (attributes & attributeVolume) {
      // The first volume entry supplies the label; later ones are skipped, as is each one when the
      // caller wants no label.
      if (label && !labelSeen) *label = entryNamed(raw, base, extension);
      labelSeen = true;
      continue;
    }
    // The dot entries go in with their stored bytes, bypassing the check for a valid 8.3 name.
    if ((base == "." || base == "..") && extension.empty()) {
      entries.push_back(entryNamed(raw, base, extension));
      continue;
    }
    // Only a name DOS could ask for is seen, in DOS's upper case.
    std::optional<std::string> name = normalizeDosName(extension.empty() ? base : base + "." + extension);
    if (!name) continue;
    ImageEntry entry = entryNamed(raw, base, extension);
    entry.name = *name;
    // The search form is rebuilt from the normalized name, so an entry stored in lower case is
    // still found by an upper-case lookup, which compares these 11 bytes.
    entry.fcb = toFcbName(*name);
    entries.push_back(std::move(entry));
  }
  if (endMark) *endMark = ended;
  return entries;
}

std::unique_ptr<FatImage> FatImage::mount(std::shared_ptr<ImageSource> source, std::string& error) {
  const std::uint64_t size = source->size();
  if (size < bootSectorSize) {
    error = "it holds " + std::to_string(size) + " bytes, less than a boot sector";
    return nullptr;
  }
  std::uint8_t boot[bootSectorSize];
  if (!source->readAt(0, boot, sizeof boot)) {
    error = "its boot sector cannot be read";
    return nullptr;
  }
  DiskGeometry geometry;
  Layout layout;
  std::string problem;
  if (readParameterBlock(binary::Reader(std::span<const std::uint8_t>(boot)), geometry, problem)) {
    // A parameter block that contradicts itself or the image is damage, not the absence of one.
    if (!layOut(geometry, size, layout, problem)) {
      error = problem;
      return nullptr;
    }
  } else {
    // The earliest disks have no parameter block: their size and the media byte that starts the FAT
    // (in the sector after the boot sector) say which diskette they are.
    std::string sizeProblem = std::to_string(size) + " bytes is no standard diskette size";
    bool found = false;
    for (const StandardDiskette& standard : standardDiskettes) {
      if (standard.bytes != size) continue;
      std::uint8_t media = 0;
      // Reads the first byte of the first FAT, which is where the reserved sectors end.
      if (!source->readAt(standard.geometry.reservedSectors * standard.geometry.bytesPerSector, &media, 1))
        break;
      // On a mismatch the loop goes on, so table entries of equal size can be told apart by their
      // media byte; the last mismatch is the one reported.
      if (media == standard.geometry.media) {
        geometry = standard.geometry;
        found = layOut(geometry, size, layout, problem);
        break;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", standard.geometry.media);
      sizeProblem = std::string("its FAT does not start with the media byte ") + hex + "h of a " +
                    standard.name + " diskette";
    }
    if (!found) {
      error = "it has no usable BIOS parameter block (it gives " + problem + "), and " + sizeProblem;
      return nullptr;
    }
  }
  // From here on a failure returns null and the partly filled image is destroyed with its pointer.
  // The source has moved into it, so later reads go through `source_`.
  std::unique_ptr<FatImage> image(new FatImage);
  image->source_ = std::move(source);
  image->geometry_ = geometry;
  image->fatBits_ = layout.fatBits;
  image->clusterCount_ = layout.clusters;
  image->dataOffset_ = layout.systemSectors * geometry.bytesPerSector;
  // Only the part of the first FAT that the clusters need is loaded; the other copies are not
  // consulted.
  image->fat_.resize(layout.fatBytes);
  const std::uint64_t fatOffset = std::uint64_t{geometry.reservedSectors} * geometry.bytesPerSector;
  if (!image->source_->readAt(fatOffset, image->fat_.data(), image->fat_.size())) {
    error = "its FAT cannot be read";
    return nullptr;
  }
  // The root directory lies behind all the FAT copies: with 1 reserved sector and 2 FATs of 9
  // sectors it starts at 19 * 512 = 9728.
  const std::uint64_t rootOffset =
      fatOffset + std::uint64_t{geometry.fatCount} * geometry.sectorsPerFat * geometry.bytesPerSector;
  std::vector<std::uint8_t> root(std::size_t{geometry.rootEntries} * entrySize);
  if (!image->source_->readAt(rootOffset, root.data(), root.size())) {
    error = "its root directory cannot be read";
    return nullptr;
  }
  image->root_ = parseDirectory(root.data(), root.size(), &image->label_, nullptr);
  // Valid clusters run from 2 to clusterCount_ + 1, and a zero entry marks a free one. The count
  // needs the FAT, its width and the cluster count set beforehand.
  for (std::uint32_t cluster = 2; cluster < image->clusterCount_ + 2; ++cluster)
    image->freeClusters_ += image->fatEntry(cluster) == 0 ? 1 : 0;
  return image;
}

std::string FatImage::volumeLabel() const {
  if (!label_) return {};
  // Uses the 11 stored bytes as one text, because a label has no dot: "GAME DISK 1" would come out
  // as "GAME DIS.K 1" from the entry's name.
  std::string text(label_->fcb.data(), label_->fcb.size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::uint32_t FatImage::fatEntry(std::uint32_t cluster) const {
  if (fatBits_ == 16) {
    const std::size_t at = std::size_t{cluster} * 2;
    // An entry outside the loaded FAT reads as a bad cluster, which makes a chain that follows it
    // stop as broken.
    return at + 1 < fat_.size() ? binary::Reader(fat_).word(at) : 0xFFF7;
  }
  // Two 12-bit entries share three bytes. For bytes 34 12 AB from offset 3, cluster 2 takes the
  // low 12 bits of 1234h, giving 234h, and cluster 3 takes the high 12 bits of AB12h at offset 4,
  // giving AB1h.
  const std::size_t at = std::size_t{cluster} + cluster / 2;
  if (at + 1 >= fat_.size()) return 0xFF7;
  const std::uint32_t pair = binary::Reader(fat_).word(at);
  return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

std::uint64_t FatImage::clusterOffset(std::uint32_t cluster) const {
  // The cluster must be at least 2, or the unsigned subtraction wraps. With data starting at 16896
  // and clusters of 512 bytes, cluster 5 lies at 16896 + 3 * 512 = 18432.
  return dataOffset_ + std::uint64_t{cluster - 2} * clusterBytes();
}

// Follows the links from `first` until an end mark or `limit` clusters. False means the chain is
// broken, yet `clusters` still holds the part before the break, which callers use: links 5, 6, 5
// give false with 5 and 6 collected.
bool FatImage::chain(std::uint32_t first, std::uint64_t limit, std::vector<std::uint32_t>& clusters) const {
  clusters.clear();
  const std::uint32_t endOfChain = fatBits_ == 16 ? 0xFFF8 : 0xFF8;
  std::vector<bool> seen(std::size_t{clusterCount_} + 2);
  std::uint32_t cluster = first;
  while (clusters.size() < limit) {
    // A free (0) or bad (FF7h) cluster, or a reserved value, is as much outside the disk as a
    // cluster number past its end.
    if (cluster < 2 || cluster > clusterCount_ + 1 || seen[cluster]) return false;
    seen[cluster] = true;
    clusters.push_back(cluster);
    // Leaves before the link of the last wanted cluster is read, so damage behind it does not
    // count against the chain.
    if (clusters.size() == limit) break;
    const std::uint32_t next = fatEntry(cluster);
    if (next >= endOfChain) break;
    cluster = next;
  }
  return true;
}

bool FatImage::readClusters(const std::vector<std::uint32_t>& clusters,
                            std::vector<std::uint8_t>& bytes) const {
  bytes.resize(clusters.size() * std::size_t{clusterBytes()});
  std::size_t at = 0;
  for (std::size_t i = 0; i < clusters.size();) {
    // Neighbouring clusters are fetched in one read: 5, 6, 7, 12 becomes a read of three clusters
    // and a read of one.
    std::size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
    const std::size_t length = run * clusterBytes();
    if (!source_->readAt(clusterOffset(clusters[i]), bytes.data() + at, length)) return false;
    at += length;
    i += run;
  }
  return true;
}

// The result points into the kept directories and null means unreadable. A later call may drop
// everything kept, so a caller must not hold the pointer across calls.
const std::vector<ImageEntry>* FatImage::subdirectory(const ImageEntry& entry) {
  // Cluster 0 is the root's mark in "..": a subdirectory that claims it would loop.
  if (entry.firstCluster < 2) return nullptr;
  auto kept = directories_.find(entry.firstCluster);
  // A kept slot without a value records an earlier failure, which is returned without trying
  // again.
  if (kept != directories_.end()) return kept->second ? &*kept->second : nullptr;
  if (keptEntries_ > maxKeptEntries) {
    directories_.clear();
    keptEntries_ = 0;
  }
  std::vector<std::uint32_t> clusters;
  const bool sound =
      chain(entry.firstCluster, std::max<std::uint64_t>(1, maxDirectoryBytes / clusterBytes()), clusters);
  std::vector<std::uint8_t> bytes;
  // The empty slot is created before the steps that can fail, so that each early return below
  // leaves the failure on record.
  std::optional<std::vector<ImageEntry>>& slot = directories_[entry.firstCluster];
  if (!readClusters(clusters, bytes)) return nullptr;
  bool endMark = false;
  std::vector<ImageEntry> entries = parseDirectory(bytes.data(), bytes.size(), nullptr, &endMark);
  // Damage past the end mark is never reached by DOS either.
  if (!sound && !endMark) return nullptr;
  // The extra one makes empty directories count towards the limit too.
  keptEntries_ += entries.size() + 1;
  slot = std::move(entries);
  return &*slot;
}

// Compares exactly, without wildcards, and the first of several equal names wins. The pointer
// refers into the caller's list.
const ImageEntry* FatImage::find(const std::vector<ImageEntry>& entries, const FcbName& fcb) {
  for (const ImageEntry& entry : entries) {
    if (entry.fcb == fcb) return &entry;
  }
  return nullptr;
}

FileMap FatImage::mapFile(const ImageEntry& entry) const {
  FileMap map;
  map.size = entry.size;
  if (entry.size == 0) return map;
  const std::uint64_t needed = (std::uint64_t{entry.size} + clusterBytes() - 1) / clusterBytes();
  std::vector<std::uint32_t> clusters;
  // The result is ignored on purpose: a broken chain merely yields fewer clusters. A file of 3000
  // bytes in 1024-byte clusters needs 3; if the chain breaks after 2, 2048 bytes stay readable.
  chain(entry.firstCluster, needed, clusters);
  map.readableBytes = std::min<std::uint64_t>(entry.size, clusters.size() * std::uint64_t{clusterBytes()});
  std::uint64_t left = map.readableBytes;
  for (std::size_t i = 0; i < clusters.size() && left > 0;) {
    std::size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
    // The last run is cut at the file's end, so the unused rest of its final cluster never enters
    // the map.
    const std::uint64_t length = std::min<std::uint64_t>(left, run * std::uint64_t{clusterBytes()});
    map.runs.push_back({clusterOffset(clusters[i]), length});
    left -= length;
    i += run;
  }
  return map;
}

// Delivers the whole count or fails: a request reaching beyond the readable bytes is refused, not
// shortened, so the caller must clip it first. After a failed source read the buffer may already
// be partly filled.
bool FatImage::readFile(const FileMap& map, std::uint64_t position, void* buffer, std::size_t count) const {
  if (position > map.readableBytes || count > map.readableBytes - position) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint64_t runStart = 0;
  for (const FileMap::Run& run : map.runs) {
    if (count == 0) break;
    const std::uint64_t runEnd = runStart + run.length;
    if (position < runEnd) {
      // After a piece that uses up its run, `position` equals the start of the next one. With runs
      // of 2048 and 1024 bytes, 100 bytes from position 2000 come as 48 from the first and 52 from
      // the start of the second.
      const std::uint64_t within = position - runStart;
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, run.length - within));
      if (!source_->readAt(run.imageOffset + within, out, piece)) return false;
      out += piece;
      position += piece;
      count -= piece;
    }
    runStart = runEnd;
  }
  return count == 0;
}

}  // namespace platform
