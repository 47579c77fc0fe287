// A writer of FAT diskette images from host directory trees, for the demo's diskettes and the
// benchmarks: a FAT12 diskette of any standard geometry, or a FAT16 disk for sets larger than one.
// Every regular file and subdirectory whose name is a DOS 8.3 name goes on the disk under its upper
// case, in name order, each file in clusters of its own in a row, with its modification time as its
// date; the volume label goes into the root directory and the boot sector.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/dos/fat_image.h"

namespace forge {

// The 1.44 MB diskette.
platform::DiskGeometry diskette1440();
// A FAT16 disk with room for at least `dataBytes` of files in 2 KB clusters.
platform::DiskGeometry fat16Disk(std::uint64_t dataBytes);

// Writes `directory`'s tree as an image of `geometry` to `image`. False with `error` when a name is
// no DOS name, the tree does not fit, or a file cannot be read or written.
bool writeFatImage(const std::filesystem::path& directory, const std::filesystem::path& image,
                   const platform::DiskGeometry& geometry, const std::string& label, std::string& error);

}  // namespace forge
