/*
 * Builds the emulated machine's drive table from the configuration and answers the DOS calls on
 * drives, current directories and settings. One state object is shared by them all; `DosCall`
 * wraps a call with its counting, injected fault and trace line, and `locate` turns a DOS path
 * into a host directory and entry. Device errors go to the installed critical-error handler, which
 * may throw out of a call. Durability is deferred: written files and changed directories are noted
 * as owed, and paid one at a time or all together by `settle`. Deleted files likewise stay on the
 * host, hidden from lookups, until they are retired.
 */
#include "platform/dos/virtual_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/host_names.h"
#include "platform/dos/image_calls.h"

namespace platform {

namespace {

// The canonical path of a diskette's directory or image file; `image` says which.
std::optional<std::string> canonicalDisk(const std::string& path, bool& image) {
  // `realpath` resolves symbolic links, so the type test below sees the real target. Something
  // that is neither a directory nor a regular file is refused, and `image` is set only on success.
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return std::nullopt;
  struct stat info {};
  if (stat(resolved, &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) return std::nullopt;
  image = S_ISREG(info.st_mode);
  return std::string(resolved);
}

std::string currentWorkingDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// With no drives configured, C: becomes the directory the process was started in, so the table
// built from this has at least one mapped drive.
std::vector<DriveMapping> effectiveDrives(const DosConfig& config) {
  if (!config.drives.empty()) return config.drives;
  DriveMapping c;
  c.letter = 'C';
  c.hostDirectories = {currentWorkingDirectory()};
  return {c};
}

// Removable drives may hold several diskettes or none and may be mapped repeatedly; the other
// letters take exactly one directory, once.
bool removableLetter(char letter) {
  return letter == 'A' || letter == 'B';
}

// Builds the drive table, or says what is wrong with the configuration.
bool buildDrives(const DosConfig& config, std::array<Drive, driveCount>& drives, std::string& error) {
  // Kept apart from the drives until every mapping has been read, because a later mapping of the
  // same letter can still add diskettes or ask for an empty start.
  std::array<bool, driveCount> startEmpty{};
  for (const DriveMapping& mapping : effectiveDrives(config)) {
    char letter = dosUpper(mapping.letter);
    if (letter < 'A' || letter > 'Z') {
      error = std::string("not a drive letter: ") + mapping.letter;
      return false;
    }
    Drive& drive = drives[static_cast<std::size_t>(letter - 'A')];
    bool removable = removableLetter(letter);
    // For A: and B: a repeated mapping adds to the same drive: one mapping with two directories
    // followed by one with a single directory gives diskettes 1, 2 and 3, in that order.
    if (!removable && (drive.mapped || mapping.hostDirectories.size() != 1)) {
      error = std::string("drive ") + letter + ": must be mapped to exactly one directory";
      return false;
    }
    drive.mapped = true;
    drive.removable = removable;
    // Protection adds up: once one mapping of the letter asks for it, the whole drive has it. The
    // free space, by contrast, is taken from the last mapping that gives one.
    drive.writeProtected = drive.writeProtected || mapping.writeProtected;
    if (mapping.freeBytes) drive.freeBytes = mapping.freeBytes;
    for (const std::string& directory : mapping.hostDirectories) {
      bool image = false;
      std::optional<std::string> root = canonicalDisk(directory, image);
      if (!root) {
        error = std::string("drive ") + letter + ": " + directory + " is not a directory (nor a diskette image file)";
        return false;
      }
      std::string problem;
      // The image is read here only to find out whether it is usable, and the result is dropped;
      // `insertImage` below reads the one that goes into the drive.
      if (image && !mountImageFile(*root, problem)) {
        error = std::string("drive ") + letter + ": " + directory + " is no usable diskette image: " + problem;
        return false;
      }
      // `disks` and `imageDisks` run in parallel, so both must grow together: entry i of the
      // second says whether entry i of the first is an image file.
      drive.disks.push_back(*root);
      drive.imageDisks.push_back(image);
    }
    startEmpty[static_cast<std::size_t>(letter - 'A')] |= mapping.startEmpty && removable;
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    Drive& drive = drives[i];
    if (!drive.mapped) continue;
    // Diskettes are numbered from 1, and 0 means an empty drive. A drive that starts empty but has
    // diskettes gets `inserted` 0 and `lastInserted` 1, so the first one is still remembered as
    // the one to put in.
    drive.lastInserted = drive.disks.empty() ? 0 : 1;
    drive.inserted = startEmpty[i] ? 0 : drive.lastInserted;
    insertImage(drive);
  }
  return true;
}

}  // namespace

// Works on a drive table of its own that is thrown away afterwards, so a configuration can be
// checked without making a `VirtualDos`. The first problem found goes into `error`.
bool checkDosConfig(const DosConfig& config, std::string& error) {
  std::array<Drive, driveCount> drives{};
  if (!buildDrives(config, drives, error)) return false;
  std::string_view rest;
  // The default of -1 makes a directory without a drive letter fail the next test, so the
  // configured directory has to name its drive.
  int drive = splitDrive(config.currentDirectory, -1, rest);
  if (drive < 0 || !drives[static_cast<std::size_t>(drive)].mapped) {
    error = "the current directory " + config.currentDirectory + " is not on a mapped drive";
    return false;
  }
  std::vector<std::string> components;
  bool hasFinal = false;
  // Resolved against an empty current directory, so the path counts from the root whether or not
  // it begins with a backslash. The length is measured on the joined form, the one that function
  // 47h hands back.
  if (resolveDosPath(rest, {}, false, components, hasFinal) != PathError::none ||
      joinDosPath(components).size() > maxCurrentDirectory) {
    error = "the current directory " + config.currentDirectory + " is not a DOS path";
    return false;
  }
  // A drive without a diskette cannot be asked; any other must hold the directory.
  Drive& d = drives[static_cast<std::size_t>(drive)];
  if (d.holdsImage() && !imageHasDirectory(d, components)) {
    error = "the current directory " + config.currentDirectory + " does not exist";
    return false;
  }
  if (const std::string* root = d.root()) {
    expectHostChanges();
    startWalk(*root);
    std::string host = *root;
    // Each component must be an existing directory before the next is looked up inside it. For the
    // root there are no components, and the loop accepts it without a lookup.
    for (const std::string& component : components) {
      std::optional<HostEntry> entry = findEntry(host, component, *root);
      if (!entry || !entry->directory) {
        error = "the current directory " + config.currentDirectory + " does not exist";
        return false;
      }
      host = hostChildPath(host, entry->hostName);
    }
  }
  return true;
}

// The configuration is checked on a throwaway table first and the real one is built afterwards, so
// a constructed object has a valid table and an existing current directory. Otherwise the
// constructor throws, with the problem as its text.
VirtualDos::VirtualDos(const DosConfig& config) : state_(std::make_unique<State>()) {
  std::string error;
  if (!checkDosConfig(config, error) || !buildDrives(config, state_->drives, error)) {
    throw std::invalid_argument(error);
  }
  std::string_view rest;
  state_->currentDrive = splitDrive(config.currentDirectory, 2, rest);
  bool hasFinal = false;
  // The result can be ignored because `checkDosConfig` has already accepted this same path.
  resolveDosPath(rest, {}, false,
                 state_->drives[static_cast<std::size_t>(state_->currentDrive)].currentDirectory, hasFinal);
  if (!config.path.empty()) state_->environment.push_back("PATH=" + config.path);
  for (const InjectedFault& fault : config.faults) injectFault(fault);
}

VirtualDos::~VirtualDos() {
  // The descriptors of files the program left open are closed first; `settle` then needs only the
  // descriptors kept with owed files, or the paths.
  for (std::optional<OpenFile>& file : state_->handles) {
    if (file) ::close(file->fd);
  }
  // Whatever ends the run, what was done is made durable; deleted files stay unless the program ended.
  state_->settle();
}

std::unique_ptr<VirtualDos> makeVirtualDos(const DosConfig& config) {
  return std::make_unique<VirtualDos>(config);
}

// ---- the state's shared services ----

DosResult VirtualDos::State::deviceError(std::uint8_t code, int driveIndex, bool writing) {
  CriticalError error{code, static_cast<std::uint8_t>(driveIndex), writing};
  // Recorded before the handler runs: if the handler throws, the destructor of `DosCall` still
  // finds here what went wrong and can put it in the trace. If the handler returns, or none is
  // installed, the call fails with the error for a failed critical error.
  lastDeviceError = error;
  if (handler) {
    CriticalErrorHandler call = handler;  // the handler may replace itself
    call(error);
  }
  return DosResult::failure(dosErrors::failOnInt24);
}

DosResult VirtualDos::State::hostError(int error, IoDirection direction, std::uint16_t missing,
                                       int driveIndex) {
  HostFailure failure = classifyHostError(error, direction, missing);
  // Host errors fall into two groups: those that DOS reports as a device error, which go through
  // the handler, and those that are a plain error number. A write-protect error is marked as a
  // write whatever the direction was.
  if (failure.device) {
    return deviceError(static_cast<std::uint8_t>(failure.code), driveIndex,
                       direction == IoDirection::write || failure.code == deviceErrors::writeProtected);
  }
  return DosResult::failure(failure.code);
}

DosResult VirtualDos::State::checkDisk(const OpenFile& file, bool writing) {
  const Drive& d = drives[static_cast<std::size_t>(file.drive)];
  // An open file belongs to the diskette it was opened on. With a file from diskette 1, an empty
  // drive (0) or diskette 2 in the drive both give "not ready", and putting diskette 1 back makes
  // the handle usable again.
  if (d.removable && d.inserted != file.disk) return deviceError(deviceErrors::notReady, file.drive, writing);
  return DosResult::success();
}

void VirtualDos::State::syncDirectory(const std::string& directory) {
  // A directory that cannot be opened is passed over and not counted.
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
  ++directorySyncs;
}

// Called after a name in the directory was added, removed or changed. With verify on, the
// directory is synced at once and taken off the owed list; otherwise it is listed a single time,
// however many changes it sees, and `settle` syncs it.
void VirtualDos::State::changedDirectory(const std::string& directory) {
  expectHostChanges();  // a lookup later in this call must see it
  if (verify) {
    syncDirectory(directory);
    std::erase(owedDirectories, directory);
  } else if (std::find(owedDirectories.begin(), owedDirectories.end(), directory) == owedDirectories.end()) {
    owedDirectories.push_back(directory);
  }
}

// The one place where a call waits for a file's data and can report a failure. `everything`
// chooses `fsync`, which also writes metadata such as the times, over `fdatasync`, which writes
// the data and what is needed to read it back.
DosResult VirtualDos::State::flushData(int fd, int driveIndex, bool everything) {
  ++flushes;
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    // Flushes have a counter of their own, so a "flush" fault with `nth` 2 hits the second flush,
    // whichever call makes it. The fault is copied before it is erased, since the iterator is dead
    // afterwards, and it fires once.
    if (it->kind != "flush" || it->nth != flushes) continue;
    const InjectedFault fault = *it;
    faults.erase(it);
    if (fault.deviceError) return deviceError(static_cast<std::uint8_t>(fault.code), driveIndex, true);
    return DosResult::failure(fault.code);
  }
  ++fileSyncs;
  // EINVAL: something that cannot be flushed, so there is nothing to wait for.
  if ((everything ? ::fsync(fd) : ::fdatasync(fd)) != 0 && errno != EINVAL)
    return hostError(errno, IoDirection::write, dosErrors::accessDenied, driveIndex);
  return DosResult::success();
}

namespace {

// A descriptor to flush an owed file through: the one it kept, or the file opened again by its path
// (-1 when it cannot be); `opened` says which, for the close after.
int owedDescriptor(const OwedFile& owed, bool& opened) {
  // With `opened` true the descriptor is the caller's to close; with false it still belongs to the
  // owed entry. `O_NOFOLLOW` makes the open fail if the path has become a symbolic link, so that
  // no other file is flushed in its place.
  opened = owed.fd < 0;
  return opened ? ::open(owed.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW) : owed.fd;
}

}  // namespace

std::vector<OwedFile>::iterator VirtualDos::State::owedFor(const std::string& hostPath) {
  return std::find_if(owedFiles.begin(), owedFiles.end(),
                      [&](const OwedFile& file) { return file.hostPath == hostPath; });
}

// Notes that the file's data still has to be flushed and tries to keep `fd` for it. On true the
// state owns the descriptor; on false it remains the caller's to close. The file is owed either
// way, and without a kept descriptor it is opened again by its path when the time comes.
bool VirtualDos::State::oweData(const std::string& hostPath, const std::string& directory, int fd) {
  auto owed = owedFor(hostPath);
  if (owed == owedFiles.end()) {
    owedFiles.push_back(OwedFile{hostPath});
    // `push_back` may have moved the vector, so the iterator is taken afresh.
    owed = owedFiles.end() - 1;
  }
  // Only where the directory is watched: the file system is then a local one, whose close reports
  // nothing, so keeping the descriptor instead of closing it hides no failure.
  if (watchedDirectoryChanges(directory) == 0) return false;
  const std::size_t held = static_cast<std::size_t>(
      std::count_if(owedFiles.begin(), owedFiles.end(), [](const OwedFile& file) { return file.fd >= 0; }));
  // The latest descriptor closed under the path is kept: it is open on what the path names now.
  if (owed->fd >= 0) {
    ::close(owed->fd);
  } else if (held >= maxHeldDescriptors) {
    return false;
  }
  owed->fd = fd;
  owed->writing = false;  // written again since
  return true;
}

void VirtualDos::State::startOwedWriteback() {
  for (OwedFile& owed : owedFiles) {
    // `writing` keeps writeback from being started twice for the same data; `oweData` clears it
    // when the file has been written again. A length of 0 in the call below means up to the end of
    // the file, and the call does not wait for the data to arrive.
    if (owed.fd < 0 || owed.writing) continue;
    ::sync_file_range(owed.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    owed.writing = true;
  }
}

// Closes the kept descriptor. With `keepOwing` the entry stays and its flush goes through the path
// later; without it the data is no longer owed at all, as for a file about to be unlinked.
void VirtualDos::State::releaseOwed(const std::string& hostPath, bool keepOwing) {
  const auto owed = owedFor(hostPath);
  if (owed == owedFiles.end()) return;
  if (owed->fd >= 0) ::close(owed->fd);
  owed->fd = -1;
  if (!keepOwing) owedFiles.erase(owed);
}

DosResult VirtualDos::State::payOwedData(const std::string& hostPath, int driveIndex) {
  auto owed = owedFor(hostPath);
  // A file that owes nothing is already a success, so callers need not ask first.
  if (owed == owedFiles.end()) return DosResult::success();
  bool opened = false;
  const int fd = owedDescriptor(*owed, opened);
  if (fd < 0) return hostError(errno, IoDirection::write, dosErrors::fileNotFound, driveIndex);
  // The other owed files (an install's second file of the pair) are most likely published next: their
  // writeback is started now, so that it runs alongside this one's wait. Nothing is owed less for it.
  constexpr std::size_t started = 8;
  std::size_t others = 0;
  for (const OwedFile& file : owedFiles) {
    if (file.hostPath == hostPath || others++ == started) continue;
    bool otherOpened = false;
    const int other = owedDescriptor(file, otherOpened);
    if (other < 0) continue;
    ::sync_file_range(other, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (otherOpened) ::close(other);
  }
  const DosResult flushed = flushData(fd, driveIndex, false);
  // Only a successful flush ends the debt. After a failure the entry stays, with its descriptor if
  // it held one, so the flush can be tried again; a descriptor opened just for this attempt is
  // closed in both cases.
  if (flushed.ok()) {
    ::close(fd);
    owedFiles.erase(owed);
  } else if (opened) {
    ::close(fd);
  }
  return flushed;
}

void VirtualDos::State::settle() {
  // The owed files' writeback is started before the first is waited for, so the device sees them
  // together (in bounded groups: each holds a descriptor until it is waited for).
  constexpr std::size_t group = 32;
  std::vector<int> fds;
  // Waits for one group and closes its descriptors, including those that were kept in owed
  // entries. These entries then hold dead numbers, which is why the list is cleared before
  // anything else uses it. With 70 files that can be opened, the groups are 32, 32 and 6.
  const auto wait = [&] {
    for (const int fd : fds) {
      ::fdatasync(fd);
      ::close(fd);
      ++fileSyncs;
    }
    fds.clear();
  };
  for (const OwedFile& owed : owedFiles) {
    bool opened = false;
    const int fd = owedDescriptor(owed, opened);
    // A file that cannot be opened any more is passed over: there is nobody left here to report a
    // failure to.
    if (fd < 0) continue;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(fd);
    if (fds.size() == group) wait();
  }
  wait();
  owedFiles.clear();
  // Directories come after the data, so a name is made durable only once the waits for the files
  // are over. With both lists empty afterwards, a second `settle` does nothing.
  for (const std::string& directory : owedDirectories) syncDirectory(directory);
  owedDirectories.clear();
}

HiddenName VirtualDos::State::hiddenIn(const std::string& directory) const {
  const bool any = std::any_of(deleted.begin(), deleted.end(),
                               [&](const DeletedFile& file) { return file.directory == directory; });
  // An empty function tells the lookup that nothing is hidden here and spares it a test for each
  // name.
  if (!any) return {};
  // The test reads `deleted` at the time it is called, not when it was made, and holds `this`, so
  // it must not outlive the state. The directory is copied because the caller's string may change,
  // as it does during the walk in `locate`.
  return [this, directory](const std::string& hostName) {
    return std::any_of(deleted.begin(), deleted.end(), [&](const DeletedFile& file) {
      return file.directory == directory && file.hostName == hostName;
    });
  };
}

// Finds a deleted file that is still on the host, by its DOS name. The pointer leads into
// `deleted`, so it must not be kept across a change to that list.
const DeletedFile* VirtualDos::State::deletedFile(const std::string& directory,
                                                  const std::string& dosName) const {
  for (const DeletedFile& file : deleted)
    if (file.directory == directory && file.dosName == dosName) return &file;
  return nullptr;
}

// Removes a deleted file from the host for good. Its owed data is dropped before the unlink, since
// nobody needs it flushed any more, and the effect hook hears of it only when the unlink
// succeeded. Without a matching entry nothing happens.
void VirtualDos::State::retire(const std::string& directory, const std::string& dosName) {
  for (auto it = deleted.begin(); it != deleted.end(); ++it) {
    if (it->directory != directory || it->dosName != dosName) continue;
    const std::string folder = it->directory;  // the arguments may name the entry itself
    const std::string path = it->hostPath();
    const std::string name = it->dosName;
    deleted.erase(it);
    releaseOwed(path, false);
    if (::unlink(path.c_str()) == 0) {
      changedDirectory(folder);
      if (effect) effect("deleted", name, path, {}, {});
    }
    return;
  }
}

void VirtualDos::State::retireBelow(const std::string& directory) {
  // The closing slash keeps neighbours apart: below "/d/AB" lies "/d/AB/C" but not "/d/ABC".
  // `directory` must not be empty, because its last character is read.
  const std::string prefix = directory.back() == '/' ? directory : directory + "/";
  // Collected as copies first, because `retire` erases from `deleted` and would upset a loop
  // running over it.
  std::vector<DeletedFile> below;
  for (const DeletedFile& file : deleted)
    if (file.directory == directory || file.directory.compare(0, prefix.size(), prefix) == 0)
      below.push_back(file);
  for (const DeletedFile& file : below) retire(file.directory, file.dosName);
}

void VirtualDos::State::retireAll() {
  while (!deleted.empty()) retire(deleted.front().directory, deleted.front().dosName);
}

DosResult VirtualDos::State::locate(std::string_view path, bool wildcards, bool writing, Located& out,
                                    bool quiet) {
  // `out.drive` is filled in before the first failure can return, so the drive is known even then.
  // A final name that does not exist is no failure: the result is success with an empty `entry`,
  // and the caller decides what that means.
  std::string_view rest;
  out.drive = splitDrive(path, currentDrive, rest);
  Drive* d = drive(out.drive);
  if (!d) return DosResult::failure(dosErrors::pathNotFound);
  out.root = d->root();
  if (!out.root) {
    // A quiet lookup must not call the critical-error handler, so an empty drive is just a path
    // that is not found.
    if (quiet) return DosResult::failure(dosErrors::pathNotFound);
    return deviceError(deviceErrors::notReady, out.drive, writing);
  }
  PathError parsed = resolveDosPath(rest, d->currentDirectory, wildcards, out.components, out.hasFinal);
  if (parsed == PathError::pathNotFound) return DosResult::failure(dosErrors::pathNotFound);
  out.directory = *out.root;
  startWalk(*out.root);
  // A final component is left out of the walk. For \A\B\C with `hasFinal` set, A and B are walked
  // as directories and C is looked up at the end; without it, all three must be directories.
  std::size_t directories = out.components.size() - (out.hasFinal ? 1 : 0);
  for (std::size_t i = 0; i < directories; ++i) {
    const std::string& component = out.components[i];
    // A subdirectory already looked up is taken from memory, without searching its parent on the
    // host again.
    if (std::optional<std::string> known = knownSubdirectory(out.directory, component)) {
      out.directory = hostChildPath(out.directory, *known);
      continue;
    }
    std::optional<HostEntry> entry = findEntry(out.directory, component, *out.root, hiddenIn(out.directory));
    if (!entry || !entry->directory) return DosResult::failure(dosErrors::pathNotFound);
    rememberSubdirectory(out.directory, component, entry->hostName);
    out.directory = hostChildPath(out.directory, entry->hostName);
  }
  // Reported only now, after the walk: a missing directory earlier in the path has to win with
  // "path not found" over a bad final name.
  if (parsed == PathError::fileNotFound) return DosResult::failure(dosErrors::fileNotFound);
  out.entry.reset();
  // A search looks its final component up itself (a pattern is no name to look up).
  if (out.hasFinal && !wildcards)
    out.entry = findEntry(out.directory, out.components.back(), *out.root, hiddenIn(out.directory));
  return DosResult::success();
}

// ---- one call ----

std::string_view opKindName(OpKind kind) {
  // `faultKinds` is indexed by the enumeration's value, so its entries must stay in the order of
  // `OpKind`.
  return faultKinds[static_cast<std::size_t>(kind)];
}

DosCall::DosCall(VirtualDos::State& state, OpKind kind, const char* name) : state_(state), name_(name) {
  if (state_.activity) state_.activity();
  expectHostChanges();  // anything may have happened on the host since the last call
  // Cleared for each call, so that a trace line cannot show the device error of an earlier one.
  state_.lastDeviceError.reset();
  // Each call counts twice, under its own kind and under "any". A fault for "any" with `nth` 5 is
  // therefore due at the fifth call of whatever kind. At most one fault is taken per call; it is
  // removed from the list here and takes effect when `fault` is called.
  unsigned count = ++state_.counts[static_cast<std::size_t>(kind)];
  unsigned any = ++state_.counts[static_cast<std::size_t>(OpKind::any)];
  for (auto it = state_.faults.begin(); it != state_.faults.end(); ++it) {
    bool due = (it->kind == opKindName(kind) && it->nth == count) || (it->kind == "any" && it->nth == any);
    if (due) {
      due_ = *it;
      state_.faults.erase(it);
      break;
    }
  }
}

namespace {
std::string describeDeviceError(const std::optional<CriticalError>& error) {
  if (!error) return "unwound";
  return "device error " + std::to_string(error->code) + " on " + static_cast<char>('A' + error->drive) + ":";
}
}  // namespace

DosCall::~DosCall() {
  // Reached without `finish` only when something unwound through the call: the critical-error handler.
  if (!finished_ && state_.trace) {
    state_.trace(std::string(name_) + " " + description_ + " -> " +
                 describeDeviceError(state_.lastDeviceError) + ", abandoned");
  }
}

DosResult DosCall::fault(int drive, bool writing) {
  // The due fault is used up by the first call of this method, so later ones in the same DOS call
  // return success.
  if (!due_) return DosResult::success();
  InjectedFault fault = *due_;
  due_.reset();
  // A full disk is no error at this point: the call goes on, with the fault's number left in
  // `shortWrite_`.
  if (fault.diskFull) {
    shortWrite_ = fault.code;
    return DosResult::success();
  }
  if (fault.deviceError) return state_.deviceError(static_cast<std::uint8_t>(fault.code), drive, writing);
  return DosResult::failure(fault.code);
}

DosResult DosCall::finish(DosResult result, const std::string& detail) {
  // Set first, so that the destructor does not report the call a second time as abandoned.
  finished_ = true;
  if (state_.trace) {
    std::string line = std::string(name_) + " " + description_ + " -> ";
    if (result.ok()) {
      line += detail.empty() ? std::string("ok") : detail;
    } else if (result.error == dosErrors::failOnInt24 && state_.lastDeviceError) {
      line += describeDeviceError(state_.lastDeviceError) + ", failed";
    } else {
      line += "error " + std::to_string(result.error);
    }
    state_.trace(line);
  }
  return result;
}

// ---- drives, directories, environment ----

std::uint16_t VirtualDos::version() {
  // This call and the other simple queries and settings below make no `DosCall`: they are neither
  // counted nor reached by injected faults, and only tell the activity hook and the trace.
  if (state_->activity) state_->activity();
  if (state_->trace) state_->note("get-version -> 3.30");
  return 0x1E03;  // DOS 3.30: major in the low byte, minor in the high byte
}

std::uint8_t VirtualDos::currentDrive() {
  if (state_->activity) state_->activity();
  if (state_->trace)
    state_->note(std::string("current-drive -> ") + static_cast<char>('A' + state_->currentDrive) + ":");
  return static_cast<std::uint8_t>(state_->currentDrive);
}

void VirtualDos::selectDrive(std::uint8_t driveIndex) {
  if (state_->activity) state_->activity();
  // An unmapped drive leaves the current one as it was, and no error is returned; the caller has
  // to ask for the current drive to find out. The remainder in the trace text only keeps the
  // printed character a letter: 30 shows as E.
  if (state_->drive(driveIndex)) state_->currentDrive = driveIndex;
  state_->note(std::string("select-drive ") + static_cast<char>('A' + driveIndex % 26) + ": -> current " +
               static_cast<char>('A' + state_->currentDrive) + ":");
}

DosResult VirtualDos::currentDirectory(std::uint8_t drive, std::string& path) {
  if (state_->activity) state_->activity();
  // Here 0 means the current drive and 1 means A:, unlike in `selectDrive`, where A: is 0. So 3
  // becomes index 2, which is C:.
  const Drive* d = state_->drive(drive == 0 ? state_->currentDrive : drive - 1);
  if (!d) return DosResult::failure(dosErrors::invalidDrive);
  path = joinDosPath(d->currentDirectory);
  state_->note("current-directory " + std::to_string(drive) + " -> \\" + path);
  return DosResult::success();
}

DosResult VirtualDos::setCurrentDirectory(std::string_view path) {
  DosCall call(*state_, OpKind::chdir, "chdir");
  if (call.tracing()) call.describe(std::string(path));
  std::string_view rest;
  // The order is fixed: an injected fault comes before the drive is touched, then a drive holding
  // an image answers for itself, and only then is the host directory walked.
  if (DosResult r = call.fault(splitDrive(path, state_->currentDrive, rest), false); !r.ok())
    return call.finish(r);
  if (std::optional<DosResult> r = imageSetCurrentDirectory(*state_, call, path)) return *r;
  Located where;
  if (DosResult r = state_->locate(path, false, false, where); !r.ok()) return call.finish(r);
  if (where.hasFinal) state_->retire(where.directory, where.components.back());
  // A path without a final component, such as the root, has been walked completely by `locate` and
  // needs no further test.
  if (where.hasFinal && (!where.entry || !where.entry->directory)) {
    return call.finish(DosResult::failure(dosErrors::pathNotFound));
  }
  // Function 47h hands the directory back in a 64-byte buffer, so DOS never lets it grow longer.
  if (joinDosPath(where.components).size() > maxCurrentDirectory) {
    return call.finish(DosResult::failure(dosErrors::pathNotFound));
  }
  // The directory belongs to the drive named in the path. The current drive stays the same, so
  // changing the directory on another drive shows only once that drive is selected.
  state_->drives[static_cast<std::size_t>(where.drive)].currentDirectory = where.components;
  return call.finish(DosResult::success());
}

DosResult VirtualDos::ioctlIsRemote(std::uint8_t drive, bool& remote) {
  if (state_->activity) state_->activity();
  remote = false;
  // The drive is numbered as in `currentDirectory`, with 0 for the current one. Every mapped drive
  // counts as local, so `remote` stays false.
  const bool known = state_->drive(drive == 0 ? state_->currentDrive : drive - 1) != nullptr;
  if (state_->trace)
    state_->note("ioctl-is-remote " + std::to_string(drive) +
                 (known ? " -> local" : " -> error " + std::to_string(dosErrors::invalidDrive)));
  if (!known) return DosResult::failure(dosErrors::invalidDrive);
  return DosResult::success();
}

bool VirtualDos::verify() {
  if (state_->activity) state_->activity();
  if (state_->trace) state_->note(state_->verify ? "get-verify -> on" : "get-verify -> off");
  return state_->verify;
}

void VirtualDos::setVerify(bool on) {
  if (state_->activity) state_->activity();
  state_->verify = on;
  state_->note(on ? "set-verify on" : "set-verify off");
}

const std::vector<std::string>& VirtualDos::environment() {
  return state_->environment;
}

CriticalErrorHandler VirtualDos::setCriticalErrorHandler(CriticalErrorHandler handler) {
  // The previous handler is handed back so that the caller can restore it. The destructor of
  // `Stream` relies on this: it installs an empty handler while closing, so that a device error
  // becomes a plain failure instead of an exception.
  CriticalErrorHandler previous = std::move(state_->handler);
  state_->handler = std::move(handler);
  return previous;
}

const CriticalErrorHandler& VirtualDos::criticalErrorHandler() const {
  return state_->handler;
}

// ---- the end of a run ----

void VirtualDos::settle() {
  state_->settle();
}

void VirtualDos::endProgram() {
  // Retiring comes first: it drops the flushes owed for deleted files and adds the directories
  // changed by the unlinks, which the `settle` after it then syncs.
  state_->retireAll();
  state_->settle();
}

// ---- hooks and test aids ----

void VirtualDos::setActivityHook(std::function<void()> hook) {
  state_->activity = std::move(hook);
}
void VirtualDos::setTraceHook(std::function<void(const std::string&)> hook) {
  state_->trace = std::move(hook);
}

void VirtualDos::setEffectHook(EffectHook hook) {
  state_->effect = std::move(hook);
}

void VirtualDos::injectFault(const InjectedFault& fault) {
  state_->faults.push_back(fault);
}
void VirtualDos::clearFaults() {
  state_->faults.clear();
}

unsigned VirtualDos::operationCount(std::string_view kind) const {
  // Flushes are counted apart from the calls because one call may cause several or none. A kind
  // that is not known gives 0.
  if (kind == "flush") return state_->flushes;
  for (std::size_t i = 0; i < opKindCount; ++i) {
    if (faultKinds[i] == kind) return state_->counts[i];
  }
  return 0;
}

void VirtualDos::resetOperationCounts() {
  state_->counts.fill(0);
}

std::optional<std::string> VirtualDos::hostPath(std::string_view dosPath) {
  expectHostChanges();
  Located where;
  // Asked quietly and outside any `DosCall`: an empty drive gives no path instead of a critical
  // error, and the operation counts stay untouched.
  if (!state_->locate(dosPath, false, false, where, true).ok()) return std::nullopt;
  if (where.hasFinal && !where.entry) return std::nullopt;
  return where.hostPath();
}

int VirtualDos::openFileCount() const {
  int open = 0;
  for (const std::optional<OpenFile>& file : state_->handles) open += file ? 1 : 0;
  return open;
}

DurableSyncs VirtualDos::durableSyncs() const {
  // Running totals since the object was made, covering waits inside calls as well as those in
  // `settle`.
  return {state_->fileSyncs, state_->directorySyncs};
}

}  // namespace platform
