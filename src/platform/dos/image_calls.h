// The virtual DOS's calls on a drive that holds a diskette image, read-only, as DOS sees a diskette:
// names in the order of their directory entries, the entries' own attributes, dates and sizes, free
// space from the FAT. Each is called at the top of the call of the same name, after its bookkeeping
// (counter, injected fault, trace): it answers and finishes the call when the drive the call names
// holds an image, and returns nothing otherwise, for the host-directory code to go on. Every change
// asked of an image is refused as a write-protected diskette refuses it (critical error 0, after
// the checks DOS makes before it writes); damage found on the disk is a general failure (critical
// error 12), as an unformatted diskette gives; an image that could not be read when it was put into
// the drive gives the same for every access until it is taken out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_state.h"

namespace platform {

// Reads the image at `path` afresh; nullptr with `error` (what is wrong with it) when it is no usable
// FAT12 or FAT16 disk.
std::shared_ptr<FatImage> mountImageFile(const std::string& path, std::string& error);
// Puts the drive's current diskette in afresh: an image is read again, so a file changed on the host
// while it was out of the drive is seen as the new disk. Called whenever a diskette goes in.
void insertImage(Drive& drive);
// Whether the directory `components` exists on the image in `drive` (for --cwd at start).
bool imageHasDirectory(Drive& drive, const std::vector<std::string>& components);

using State = VirtualDos::State;

std::optional<DosResult> imageSetCurrentDirectory(State& s, DosCall& call, std::string_view path);
std::optional<DosResult> imageOpen(State& s, DosCall& call, std::string_view path, OpenAccess access,
                                   FileHandle& handle);
std::optional<DosResult> imageCreate(State& s, DosCall& call, std::string_view path);
std::optional<DosResult> imageFindFirst(State& s, DosCall& call, std::string_view pattern,
                                        std::uint8_t attributes, FindData& data);
std::optional<DosResult> imageFindNext(State& s, DosCall& call, FindData& data);
std::optional<DosResult> imageGetAttributes(State& s, DosCall& call, std::string_view path,
                                            std::uint8_t& attributes);
std::optional<DosResult> imageSetAttributes(State& s, DosCall& call, std::string_view path,
                                            std::uint8_t attributes);
std::optional<DosResult> imageMakeDirectory(State& s, DosCall& call, std::string_view path);
std::optional<DosResult> imageRemoveDirectory(State& s, DosCall& call, std::string_view path);
std::optional<DosResult> imageDeleteFile(State& s, DosCall& call, std::string_view path);
std::optional<DosResult> imageRename(State& s, DosCall& call, std::string_view oldPath,
                                     std::string_view newPath);
std::optional<DosResult> imageFreeSpace(State& s, DosCall& call, int drive, FreeSpace& space);

// The handle calls, for a file whose `image` is set, after the handle and its diskette were checked.
DosResult imageRead(State& s, DosCall& call, OpenFile& file, void* buffer, std::size_t count,
                    std::size_t& done);
DosResult imageWrite(State& s, DosCall& call, OpenFile& file, std::size_t& done);
DosResult imageSeek(State& s, DosCall& call, OpenFile& file, std::int32_t offset, SeekOrigin origin,
                    std::uint32_t& position);
DosResult imageGetFileTime(DosCall& call, const OpenFile& file, std::uint16_t& date, std::uint16_t& time);
DosResult imageClose(State& s, DosCall& call, FileHandle handle);

}  // namespace platform
