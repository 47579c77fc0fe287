// The floors of the whole-run benchmarks: the same files made in the same order with the same durability
// as kfinstal makes them, by a bare program with nothing else to do. A whole run's ratio to its floor is
// the cost of everything kfinstal does beyond the work itself (start, screens, the virtual DOS, name
// handling, the installer's own reads).
//
//   floor install SOURCE DEST NAME...   per typeface (NAME pairs: description, outline) both work files
//                                       written in 16 KiB transfers and given the source's time, flushed,
//                                       then renamed over the installed files; the directory synced once
//                                       at the end (and its parent, when the directory was made)
//   floor convert SOURCE DEST NAME...   first the list the user chooses from: SOURCE listed once, and
//                                       each drawing's status taken and its header read (its first
//                                       8 KiB); then per drawing: copied in 16 KiB transfers and given
//                                       the source's time, its typeface table and its header patched,
//                                       flushed, renamed over the earlier copy; the directory synced
//   floor build SOURCE DEST SIZES NAME... per outline: its description's first 512 bytes and the whole
//                                       outline read in 16 KiB transfers, a host font of the size the real
//                                       build wrote (the file of the same name in SIZES) written, flushed,
//                                       renamed over the earlier one; the directory synced (and its
//                                       parent, when it was made)
//   floor copy SOURCE DEST              16 KiB transfers, the source's time, then one flush, as a
//                                       verified copy
//
// Exits 1 on any failed system call, naming it. Nothing from the program is linked: this is the floor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t transfer = 16384;
char buffer[transfer];

[[noreturn]] void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

int openOrFail(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) fail("open", path);
  return fd;
}

// Copies `from` into a new `to` in 16 KiB transfers and gives the copy the source's time, as the
// program's copies keep the diskette's date and time (`known`, where its status was already taken);
// returns the open output.
int copyInto(const std::string& from, const std::string& to, int outFlags = O_WRONLY,
             const struct timespec* known = nullptr) {
  const int in = openOrFail(from, O_RDONLY);
  const int out = openOrFail(to, outFlags | O_CREAT | O_TRUNC);
  for (;;) {
    const ssize_t n = ::read(in, buffer, transfer);
    if (n < 0) fail("read", from);
    if (n == 0) break;
    if (::write(out, buffer, static_cast<std::size_t>(n)) != n) fail("write", to);
  }
  struct stat source {};
  if (known) {
    source.st_mtim = *known;
  } else if (::fstat(in, &source) != 0) {
    fail("fstat", from);
  }
  const struct timespec times[2] = {source.st_mtim, source.st_mtim};
  if (::futimens(out, times) != 0) fail("futimens", to);
  ::close(in);
  return out;
}

// Reads `size` bytes at `at` of the work file; false when the file ends first.
bool readAt(int fd, void* into, std::size_t size, off_t at, const std::string& path) {
  const ssize_t n = ::pread(fd, into, size, at);
  if (n < 0) fail("pread", path);
  return static_cast<std::size_t>(n) == size;
}

unsigned word(const unsigned char* p) { return p[0] | p[1] << 8u; }

// Where the drawing's typeface table (a record of type 454) lies, found as the program finds it: the
// record directory's offset at 59, then the records' headers, skipping their items; -1 when it has
// none. The reads are of the copy just written, so they cost what the program's reads cost.
off_t typefaceTableAt(int fd, const std::string& path) {
  unsigned char bytes[6];
  if (!readAt(fd, bytes, 4, 59, path)) return -1;
  off_t at = static_cast<off_t>(word(bytes) | static_cast<std::uint32_t>(word(bytes + 2)) << 16u);
  if (!readAt(fd, bytes, 2, at, path)) return -1;
  at += 2;
  for (unsigned n = word(bytes); n > 0; --n) {
    if (!readAt(fd, bytes, 6, at, path)) return -1;
    at += 6;
    const unsigned type = word(bytes), format = word(bytes + 2), items = word(bytes + 4);
    if (type == 454) return at;
    if (type == 418 || format == 1 || format == 3) {
      at += 2 * static_cast<off_t>(items);
    } else if (format == 0) {
      at += 8 * static_cast<off_t>(items);
    } else if (format == 2) {
      for (unsigned k = 0; k < items; ++k) {
        if (!readAt(fd, bytes, 2, at, path)) return -1;
        at += 2 + static_cast<off_t>(word(bytes));
      }
    }
  }
  return -1;
}

void flushAndClose(int fd, const std::string& path) {
  if (::fdatasync(fd) != 0) fail("fdatasync", path);
  if (::close(fd) != 0) fail("close", path);
}

void publish(const std::string& work, const std::string& final) {
  if (::rename(work.c_str(), final.c_str()) != 0) fail("rename", work);
}

void syncDirectory(const std::string& dir) {
  const int fd = openOrFail(dir, O_RDONLY | O_DIRECTORY);
  if (::fsync(fd) != 0) fail("fsync", dir);
  ::close(fd);
}

// The program syncs the parent of a directory it made, as it syncs every directory it changed.
void makeDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0755) == 0) {
    const std::size_t slash = dir.rfind('/');
    syncDirectory(slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash));
  } else if (errno != EEXIST) {
    fail("mkdir", dir);
  }
}

int install(const std::string& source, const std::string& dest, const std::vector<std::string>& names) {
  makeDirectory(dest);
  const std::string work[2] = {dest + "/KF0001XX.TMP", dest + "/KF0002XX.TMP"};
  for (std::size_t i = 0; i + 1 < names.size(); i += 2) {
    for (int k = 0; k < 2; ++k) flushAndClose(copyInto(source + "/" + names[i + k], work[k]), work[k]);
    for (int k = 0; k < 2; ++k) publish(work[k], dest + "/" + names[i + k]);
  }
  syncDirectory(dest);
  return 0;
}

// The list of drawings: the names, each one's size and date, and what its header says (the listing
// reads a few KiB at the start of each; 8 KiB holds them). Gives each drawing's time.
std::vector<struct timespec> listDrawings(const std::string& source, const std::vector<std::string>& names) {
  DIR* dir = ::opendir(source.c_str());
  if (!dir) fail("opendir", source);
  while (::readdir(dir)) {
  }
  ::closedir(dir);
  std::vector<struct timespec> times;
  for (const std::string& name : names) {
    const std::string path = source + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) fail("stat", path);
    times.push_back(status.st_mtim);
    const int in = openOrFail(path, O_RDONLY);
    if (::read(in, buffer, 8192) < 0) fail("read", path);
    ::close(in);
  }
  return times;
}

int convert(const std::string& source, const std::string& dest, const std::vector<std::string>& names) {
  const std::string work = dest + "/KF0001XX.TMP";
  const std::vector<struct timespec> times = listDrawings(source, names);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    const int out = copyInto(source + "/" + name, work, O_RDWR, &times[k]);
    // The table is written back as it is: the program's 16-byte write at the same place, whatever the
    // identifiers the script's conversion table gives.
    const off_t table = typefaceTableAt(out, work);
    unsigned char identifiers[16];
    if (table >= 0 && readAt(out, identifiers, sizeof identifiers, table, work) &&
        ::pwrite(out, identifiers, sizeof identifiers, table) != sizeof identifiers)
      fail("pwrite", work);
    const char mark[2] = {4, 0};
    if (::pwrite(out, mark, sizeof mark, 14) != sizeof mark) fail("pwrite", work);
    flushAndClose(out, work);
    publish(work, dest + "/" + name);
  }
  syncDirectory(dest);
  return 0;
}

int build(const std::string& source, const std::string& dest, const std::string& sizes,
          const std::vector<std::string>& names) {
  makeDirectory(dest);
  const std::string work = dest + "/KF0001XX.TMP";
  for (const std::string& name : names) {
    const std::string stem = name.substr(0, name.rfind('.'));
    const std::string font = stem + ".OXF";
    struct stat made {};
    if (::stat((sizes + "/" + font).c_str(), &made) != 0) fail("stat", sizes + "/" + font);
    // The description gives the face number; the outline is read whole.
    const std::string description = source + "/KF" + stem.substr(stem.size() - 4) + ".TDF";
    const int tdf = ::open(description.c_str(), O_RDONLY | O_CLOEXEC);
    if (tdf >= 0) {
      if (::read(tdf, buffer, 512) < 0) fail("read", description);
      ::close(tdf);
    }
    const int in = openOrFail(source + "/" + name, O_RDONLY);
    const int out = openOrFail(work, O_WRONLY | O_CREAT | O_TRUNC);
    off_t left = made.st_size;
    for (;;) {
      const ssize_t n = ::read(in, buffer, transfer);
      if (n < 0) fail("read", name);
      if (n == 0) break;
      const ssize_t take = n < left ? n : static_cast<ssize_t>(left);
      if (take > 0 && ::write(out, buffer, static_cast<std::size_t>(take)) != take) fail("write", work);
      left -= take;
    }
    std::memset(buffer, 0, transfer);
    while (left > 0) {  // the characters the build adds beyond the outline's own bytes
      const std::size_t take = left < static_cast<off_t>(transfer) ? static_cast<std::size_t>(left) : transfer;
      if (::write(out, buffer, take) != static_cast<ssize_t>(take)) fail("write", work);
      left -= static_cast<off_t>(take);
    }
    ::close(in);
    flushAndClose(out, work);
    publish(work, dest + "/" + font);
  }
  syncDirectory(dest);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: floor install|convert SOURCE DEST NAME...\n"
               "       floor build SOURCE DEST SIZES NAME...\n"
               "       floor copy SOURCE DEST\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[1];
  const std::vector<std::string> rest(argv + 4, argv + argc);
  if (mode == "install") return install(argv[2], argv[3], rest);
  if (mode == "convert") return convert(argv[2], argv[3], rest);
  if (mode == "build" && argc >= 5) return build(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
  if (mode == "copy" && argc == 4) {
    const int out = copyInto(argv[2], argv[3]);
    if (::fsync(out) != 0) fail("fsync", argv[3]);
    ::close(out);
    return 0;
  }
  return usage();
}
