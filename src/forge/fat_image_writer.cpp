/*
 * Builds a FAT12 or FAT16 disk image in memory from a host directory and writes it out in one go.
 * The tree is read first, then each node gets a run of consecutive clusters, and only when
 * everything fits are the boot sector, the allocation tables, the directories and the file data
 * filled in. The later steps trust the sizes and cluster numbers set by the earlier ones, so their
 * order matters.
 */
#include "forge/fat_image_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "binary/binary.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_names.h"

namespace forge {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t entrySize = 32;

// One file or directory of the tree. Its data fills `clusters` consecutive clusters from
// `firstCluster`; both are 0 for an empty file.
struct Node {
  std::string name;  // DOS name
  fs::path host;
  bool directory = false;
  std::uint32_t size = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint32_t firstCluster = 0;
  std::uint32_t clusters = 0;
  std::vector<Node> children;
};

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  binary::Writer(b).word(at, static_cast<std::uint16_t>(v));
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  binary::Writer(b).longWord(at, v);
}

// Reads the tree depth first and gives up at the first name with no DOS form or the first item
// that is neither a file nor a directory. stat follows symbolic links, so a link is taken as what
// it points to.
bool readTree(const fs::path& directory, std::vector<Node>& nodes, std::string& error) {
  std::error_code failed;
  for (const fs::directory_entry& item : fs::directory_iterator(directory, failed)) {
    const std::optional<std::string> name = platform::dosNameFromHost(item.path().filename().string());
    if (!name) {
      error = item.path().string() + " has no DOS name";
      return false;
    }
    Node node;
    node.name = *name;
    node.host = item.path();
    struct stat info {};
    if (::stat(item.path().c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) {
      error = "cannot read " + item.path().string();
      return false;
    }
    node.directory = S_ISDIR(info.st_mode);
    node.size = node.directory ? 0 : static_cast<std::uint32_t>(info.st_size);
    platform::toDosDateTime(info.st_mtime, node.date, node.time);
    if (node.directory && !readTree(item.path(), node.children, error)) return false;
    nodes.push_back(std::move(node));
  }
  if (failed) {
    error = "cannot read " + directory.string() + ": " + failed.message();
    return false;
  }
  // The host lists a directory in no fixed order; sorting makes the entries and cluster numbers
  // repeatable.
  std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.name < b.name; });
  return true;
}

// Hands out clusters in tree order, a directory before its contents, and leaves `next` at the
// first free one. Sizes round up: with 2048-byte clusters a 5000-byte file takes 3. A directory
// counts two extra entries for "." and "..", so 70 children need 72 * 32 = 2304 bytes, or 2
// clusters.
void allocate(std::vector<Node>& nodes, std::uint32_t clusterBytes, std::uint32_t& next) {
  for (Node& node : nodes) {
    const std::uint64_t bytes = node.directory ? (node.children.size() + 2) * entrySize : node.size;
    node.clusters = static_cast<std::uint32_t>((bytes + clusterBytes - 1) / clusterBytes);
    if (node.directory) node.clusters = std::max<std::uint32_t>(node.clusters, 1);
    node.firstCluster = node.clusters ? next : 0;
    next += node.clusters;
    if (node.directory) allocate(node.children, clusterBytes, next);
  }
}

// Fills one 32-byte entry; the words are stored low byte first. `cluster` is passed apart from the
// node because a ".." entry carries the node's times but another directory's cluster.
void writeEntry(std::uint8_t* e, const std::string& name, std::uint8_t attributes, const Node& node,
                std::uint32_t cluster) {
  std::memset(e, ' ', 11);
  // The dot names are not ordinary 8.3 names, so they are copied as they are over the blanks.
  const platform::FcbName fcb = name == "." || name == ".." ? platform::FcbName{} : platform::toFcbName(name);
  if (name == "." || name == "..")
    std::memcpy(e, name.data(), name.size());
  else
    std::memcpy(e, fcb.data(), fcb.size());
  e[11] = attributes;
  e[22] = static_cast<std::uint8_t>(node.time);
  e[23] = static_cast<std::uint8_t>(node.time >> 8);
  e[24] = static_cast<std::uint8_t>(node.date);
  e[25] = static_cast<std::uint8_t>(node.date >> 8);
  e[26] = static_cast<std::uint8_t>(cluster);
  e[27] = static_cast<std::uint8_t>(cluster >> 8);
  const std::uint32_t size = node.directory ? 0 : node.size;
  for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

struct Disk {
  platform::DiskGeometry g;
  int fatBits = 12;
  std::uint64_t fatOffset = 0, rootOffset = 0, dataOffset = 0;
  std::uint32_t clusterBytes = 0;
  std::vector<std::uint8_t> bytes;

  // Data clusters are numbered from 2, so cluster 2 lies right at `dataOffset`. A smaller number
  // would wrap round and must not be passed.
  std::uint64_t clusterOffset(std::uint32_t cluster) const {
    return dataOffset + std::uint64_t{cluster - 2} * clusterBytes;
  }
  // Writes the entry into every copy of the table, so that the copies stay equal.
  void setFat(std::uint32_t cluster, std::uint32_t value) {
    for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
      const std::size_t fat = fatOffset + std::size_t{copy} * g.sectorsPerFat * g.bytesPerSector;
      if (fatBits == 16) {
        put16(bytes, fat + cluster * 2, value);
        continue;
      }
      // A FAT12 entry takes one and a half bytes. Cluster 2 starts at byte 3 and uses the low 12
      // bits of the pair, cluster 3 starts at byte 4 and uses the high 12. They share byte 4, so
      // the neighbour's four bits must be kept.
      const std::size_t at = fat + cluster + cluster / 2;
      std::uint32_t pair = bytes[at] | bytes[at + 1] << 8;
      pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0x0FFF);
      put16(bytes, at, pair);
    }
  }
  // Links each cluster to the next and marks the last as the end: 3 clusters from 5 give 5 to 6, 6
  // to 7, 7 to end. An empty file has no chain.
  void chain(const Node& node) {
    for (std::uint32_t i = 0; i < node.clusters; ++i) {
      const std::uint32_t cluster = node.firstCluster + i;
      setFat(cluster, i + 1 == node.clusters ? (fatBits == 16 ? 0xFFFF : 0xFFF) : cluster + 1);
    }
  }
};

// Writes the entries one after another from `entries`, which must have room for them all: allocate
// sized each subdirectory, and writeFatImage checks the root.
bool writeNodes(Disk& disk, const std::vector<Node>& nodes, std::uint8_t* entries, std::string& error) {
  for (const Node& node : nodes) {
    writeEntry(entries, node.name, node.directory ? 0x10 : 0x20, node, node.firstCluster);
    entries += entrySize;
    disk.chain(node);
    // An empty file has no cluster to locate; the start of the buffer only serves as a valid
    // pointer for a read of 0 bytes.
    std::uint8_t* data = disk.bytes.data() + (node.clusters ? disk.clusterOffset(node.firstCluster) : 0);
    if (node.directory) {
      writeEntry(data, ".", 0x10, node, node.firstCluster);
      writeEntry(data + entrySize, "..", 0x10, node, 0);  // patched by the caller for nested ones
      if (!writeNodes(disk, node.children, data + 2 * entrySize, error)) return false;
      continue;
    }
    std::ifstream in(node.host, std::ios::binary);
    in.read(reinterpret_cast<char*>(data), node.size);
    // A file that has shrunk since readTree is an error; one that has grown is cut at the size
    // already recorded.
    if (static_cast<std::uint64_t>(in.gcount()) != node.size) {
      error = "cannot read " + node.host.string();
      return false;
    }
  }
  return true;
}

// ".." names the directory above: 0 for the root, as DOS writes it.
void linkParents(Disk& disk, const std::vector<Node>& nodes, std::uint32_t parent) {
  for (const Node& node : nodes) {
    if (!node.directory) continue;
    // The second entry of the directory, which writeNodes must have written before this runs.
    std::uint8_t* dots = disk.bytes.data() + disk.clusterOffset(node.firstCluster) + entrySize;
    dots[26] = static_cast<std::uint8_t>(parent);
    dots[27] = static_cast<std::uint8_t>(parent >> 8);
    linkParents(disk, node.children, node.firstCluster);
  }
}

}  // namespace

platform::DiskGeometry diskette1440() {
  for (const platform::StandardDiskette& standard : platform::standardDiskettes)
    if (standard.bytes == 1474560) return standard.geometry;
  return {};
}

// Clusters are 4 sectors, or 2048 bytes. For 20,480,000 bytes of data this gives 10000 + 1000 + 16
// = 11016 clusters.
platform::DiskGeometry fat16Disk(std::uint64_t dataBytes) {
  platform::DiskGeometry g;
  g.bytesPerSector = 512;
  g.sectorsPerCluster = 4;
  g.reservedSectors = 1;
  g.fatCount = 2;
  g.rootEntries = 512;
  g.media = 0xF8;
  // At least FAT16's smallest cluster count, and room for the data with a tenth to spare.
  const std::uint64_t clusters = std::max<std::uint64_t>(4200, dataBytes / 2048 + dataBytes / 20480 + 16);
  // Two bytes for each cluster and for the two reserved entries, rounded up to whole sectors: 4200
  // clusters need 8404 bytes, or 17 sectors.
  g.sectorsPerFat = static_cast<std::uint32_t>(((clusters + 2) * 2 + 511) / 512);
  // The boot sector, both tables, 32 sectors for the 512 root entries, then the data. With 4200
  // clusters that is 1 + 34 + 32 + 16800 = 16867.
  g.totalSectors = static_cast<std::uint32_t>(1 + 2 * g.sectorsPerFat + 32 + clusters * 4);
  return g;
}

bool writeFatImage(const fs::path& directory, const fs::path& image, const platform::DiskGeometry& geometry,
                   const std::string& label, std::string& error) {
  std::vector<Node> root;
  if (!readTree(directory, root, error)) return false;
  Disk disk;
  disk.g = geometry;
  const platform::DiskGeometry& g = geometry;
  disk.clusterBytes = g.bytesPerSector * g.sectorsPerCluster;
  disk.fatOffset = std::uint64_t{g.reservedSectors} * g.bytesPerSector;
  disk.rootOffset = disk.fatOffset + std::uint64_t{g.fatCount} * g.sectorsPerFat * g.bytesPerSector;
  const std::uint64_t rootBytes =
      (std::uint64_t{g.rootEntries} * entrySize + g.bytesPerSector - 1) / g.bytesPerSector * g.bytesPerSector;
  disk.dataOffset = disk.rootOffset + rootBytes;
  const std::uint64_t totalBytes = std::uint64_t{g.totalSectors} * g.bytesPerSector;
  const std::uint32_t clusterCount =
      static_cast<std::uint32_t>((totalBytes - disk.dataOffset) / disk.clusterBytes);
  // The cluster count alone decides the FAT type; a reader of the disk works it out the same way,
  // so this limit must not change.
  disk.fatBits = clusterCount < 4085 ? 12 : 16;
  // The volume label takes up a root entry of its own.
  if (root.size() + (label.empty() ? 0 : 1) > g.rootEntries) {
    error = directory.string() + " holds more than the root directory's " + std::to_string(g.rootEntries) +
            " entries";
    return false;
  }
  std::uint32_t next = 2;
  allocate(root, disk.clusterBytes, next);
  // Numbering began at 2, so next - 2 is the number of clusters used.
  if (next - 2 > clusterCount) {
    error = directory.string() + " does not fit on the disk";
    return false;
  }
  // Zeros already mean a free cluster in the tables and the end of the list in a directory, so
  // unused space needs no further work.
  disk.bytes.assign(totalBytes, 0);
  std::vector<std::uint8_t>& b = disk.bytes;
  const std::uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::memcpy(b.data(), jump, 3);
  std::memcpy(b.data() + 3, "KFINSTAL", 8);
  put16(b, 11, g.bytesPerSector);
  b[13] = static_cast<std::uint8_t>(g.sectorsPerCluster);
  put16(b, 14, g.reservedSectors);
  b[16] = static_cast<std::uint8_t>(g.fatCount);
  put16(b, 17, g.rootEntries);
  // A sector count that does not fit in 16 bits is stored as 0 here and goes into the 32-bit field
  // at offset 32 instead.
  put16(b, 19, g.totalSectors < 65536 ? g.totalSectors : 0);
  b[21] = g.media;
  put16(b, 22, g.sectorsPerFat);
  put16(b, 24, 18);  // sectors per track and heads: what a 1.44 MB drive has
  put16(b, 26, 2);
  put32(b, 32, g.totalSectors < 65536 ? 0 : g.totalSectors);
  b[38] = 0x29;
  put32(b, 39, 0x4B460001);
  std::string paddedLabel = label.empty() ? "NO NAME" : label;
  // The field is exactly 11 characters: shorter labels are padded with blanks, longer ones cut.
  paddedLabel.resize(11, ' ');
  std::memcpy(b.data() + 43, paddedLabel.data(), 11);
  std::memcpy(b.data() + 54, disk.fatBits == 12 ? "FAT12   " : "FAT16   ", 8);
  b[510] = 0x55;
  b[511] = 0xAA;
  // Entries 0 and 1 belong to no cluster. The first repeats the media byte, so 0xF8 gives 0xFFF8
  // in FAT16.
  disk.setFat(0, disk.fatBits == 16 ? 0xFF00 | g.media : 0xF00 | g.media);
  disk.setFat(1, disk.fatBits == 16 ? 0xFFFF : 0xFFF);
  std::uint8_t* entries = b.data() + disk.rootOffset;
  if (!label.empty()) {
    Node volume;
    writeEntry(entries, "", 0x08, volume, 0);
    // Replaces the name writeEntry stored, since a label is 11 plain characters and not a name
    // with an extension.
    std::memcpy(entries, paddedLabel.data(), 11);
    entries += entrySize;
  }
  if (!writeNodes(disk, root, entries, error)) return false;
  linkParents(disk, root, 0);
  // Opened only now, so a failure in any earlier step leaves an existing image as it was.
  std::ofstream out(image, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // Closing first flushes the buffer, so the check below also sees errors from the last writes.
  out.close();
  if (!out) {
    error = "cannot write " + image.string();
    return false;
  }
  return true;
}

}  // namespace forge
