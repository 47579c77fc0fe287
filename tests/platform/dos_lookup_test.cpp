// Name lookups that avoid listing a directory must still see every change to it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_test_fixture.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/host_names.h"

namespace {

using namespace dostest;

// A directory's names are kept only once it has been left alone for a few seconds; nothing can fake
// that (setting the times back changes the status-change time), so wait.
void letDirectoryRest() {
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
}

// Sets a directory's modification time back to a value it had before, as a copy that keeps times
// would; the kept names must not come back with it.
void setModified(const fs::path& dir, const timespec& when) {
  timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

timespec modifiedOf(const fs::path& dir) {
  struct stat info {};
  ::stat(dir.c_str(), &info);
  return info.st_mtim;
}

bool exists(platform::Dos& dos, std::string_view path) {
  std::uint8_t attributes = 0;
  return dos.getAttributes(path, attributes).ok();
}

// Lookups with and without watching the directory, whatever the test ends in.
class Watching {
 public:
  explicit Watching(bool on) { platform::watchHostDirectories(on); }
  ~Watching() { platform::watchHostDirectories(true); }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
};

TEST_F(DosTest, KeptNamesOfAnUnchangedDirectorySeeLaterChanges) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    Watching watching(watched);
    fs::remove_all(c() / "disk");
    writeFile(c() / "disk" / "tfp.cfg", "disk=1/\r\n");
    const timespec before = modifiedOf(c() / "disk");
    letDirectoryRest();
    EXPECT_TRUE(exists(dos(), "C:\\DISK\\TFP.CFG"));  // found through the names, kept from now on
    EXPECT_FALSE(exists(dos(), "C:\\DISK\\OTHER.TXT"));

    writeFile(c() / "disk" / "other.txt", "x");  // from outside the virtual DOS
    EXPECT_TRUE(exists(dos(), "C:\\DISK\\OTHER.TXT"));
    fs::rename(c() / "disk" / "other.txt", c() / "disk" / "moved.txt");
    setModified(c() / "disk", before);
    EXPECT_FALSE(exists(dos(), "C:\\DISK\\OTHER.TXT"));
    EXPECT_TRUE(exists(dos(), "C:\\DISK\\MOVED.TXT"));
  }
}

// A destination being written is read once, not for every miss; its kept names still follow every
// change, the virtual DOS's own and anyone else's, at once.
TEST_F(DosTest, NamesOfADirectoryBeingWrittenAreReadOnceAndFollowEveryChange) {
  fs::create_directories(c() / "DEST");
  if (!platform::canWatchHostDirectory(c() / "DEST"))
    GTEST_SKIP() << "the temporary directory is on a file system that is not watched";
  writeFile(c() / "DEST" / "Mixed.Txt", "m");
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\ABSENT.TXT"));
  const unsigned reads = platform::hostDirectoryReads();
  EXPECT_TRUE(exists(dos(), "C:\\DEST\\MIXED.TXT"));

  platform::FileHandle handle = 0;
  ASSERT_TRUE(dos().create("C:\\DEST\\KF0001XX.TMP", 0, handle).ok());
  ASSERT_TRUE(dos().close(handle).ok());
  ASSERT_TRUE(dos().rename("C:\\DEST\\MIXED.TXT", "C:\\DEST\\RENAMED.TXT").ok());
  ASSERT_TRUE(dos().makeDirectory("C:\\DEST\\SUB").ok());
  ASSERT_TRUE(dos().removeDirectory("C:\\DEST\\SUB").ok());
  ASSERT_TRUE(dos().deleteFile("C:\\DEST\\KF0001XX.TMP").ok());
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\MIXED.TXT"));
  EXPECT_TRUE(exists(dos(), "C:\\DEST\\RENAMED.TXT"));
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\KF0001XX.TMP"));
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\SUB"));

  struct Outside {
    std::function<void()> change;
    const char* path;
    bool seen;
  } changes[] = {
      {[&] { writeFile(c() / "DEST" / "late.txt", "l"); }, "C:\\DEST\\LATE.TXT", true},
      {[&] { fs::rename(c() / "DEST" / "late.txt", c() / "DEST" / "Later.Txt"); }, "C:\\DEST\\LATE.TXT",
       false},
      {[] {}, "C:\\DEST\\LATER.TXT", true},
      {[&] { fs::create_directory(c() / "DEST" / "subdir"); }, "C:\\DEST\\SUBDIR", true},
      {[&] { fs::remove(c() / "DEST" / "Later.Txt"); }, "C:\\DEST\\LATER.TXT", false},
  };
  for (const Outside& outside : changes) {
    outside.change();
    EXPECT_EQ(exists(dos(), outside.path), outside.seen) << outside.path;
  }
  EXPECT_EQ(platform::hostDirectoryReads(), reads);

  // Another directory in its place is read anew.
  fs::rename(c() / "DEST", c() / "OLD");
  writeFile(c() / "DEST" / "new.txt", "n");
  EXPECT_TRUE(exists(dos(), "C:\\DEST\\NEW.TXT"));
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\RENAMED.TXT"));
}

std::string linkTarget(const std::string& path) {
  char target[256] = {};
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// A process that is gone, or has ended and waits only to be reaped by whoever took it over.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field, state;
  if (!(stat >> field >> field >> state)) return true;
  return state == "Z" || state == "X";
}

// The child that takes over the notification descriptor's last close must keep nothing else of the
// program open (a pipe the program writes to would stay open after it) and must end with it.
TEST_F(DosTest, TheWatchKeeperHoldsOnlyTheNotificationDescriptorAndEndsWithTheProgram) {
  if (!platform::canWatchHostDirectory(c()))
    GTEST_SKIP() << "the temporary directory is on a file system that is not watched";
  int report[2], proceed[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(proceed), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(report[0]);
    ::close(proceed[1]);
    platform::watchHostDirectories(false);  // a notification instance of this process's own
    platform::watchHostDirectories(true);
    exists(dos(), "C:\\ABSENT.TXT");  // a miss: the directory is read and watched
    pid_t keeper = 0;
    std::ifstream("/proc/self/task/" + std::to_string(::getpid()) + "/children") >> keeper;
    (void)!::write(report[1], &keeper, sizeof keeper);
    char go;
    (void)!::read(proceed[0], &go, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(proceed[0]);
  pid_t keeper = 0;
  ASSERT_EQ(::read(report[0], &keeper, sizeof keeper), static_cast<ssize_t>(sizeof keeper));
  ASSERT_GT(keeper, 0) << "no child process keeps the notification descriptor";

  const std::string fds = "/proc/" + std::to_string(keeper) + "/fd";
  // The keeper closes what it inherited right after it starts: on a busy machine the program can
  // report it before then, so its descriptors are read until they settle (at most a second).
  std::set<std::string> open;
  for (int attempt = 0; attempt < 100; ++attempt) {
    open.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(fds)) open.insert(entry.path().filename());
    if (open == std::set<std::string>{"0", "1"}) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(open, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(linkTarget(fds + "/0").rfind("pipe:", 0), 0u) << linkTarget(fds + "/0");
  EXPECT_EQ(linkTarget(fds + "/1"), "anon_inode:inotify");
  EXPECT_FALSE(ended(keeper)) << "the keeper ended before the program";

  ::close(proceed[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  char rest;
  EXPECT_EQ(::read(report[0], &rest, 1), 0) << "the program's pipe is still held open";
  ::close(report[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ended(keeper) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ended(keeper)) << "the keeper outlived the program";
}

// What a call reads at C:\HV\FONTS\X.TXT: the file's text, or the DOS error.
std::string readThrough(platform::Dos& dos, std::string_view path) {
  platform::FileHandle handle = 0;
  if (platform::DosResult r = dos.open(path, platform::OpenAccess::read, handle); !r.ok())
    return "error " + std::to_string(r.error);
  char text[64] = {};
  std::size_t got = 0;
  dos.read(handle, text, sizeof text - 1, got);
  dos.close(handle);
  return std::string(text, got);
}

// A walk that has been down a path before need not look at its directories again, but it must still
// follow every change on the way: a directory renamed, replaced, swapped for a link inside or outside
// the drive, the drive's own directory moved. Each change is made from outside after a first read
// through the path; the second read must see what a first read would.
TEST_F(DosTest, AWalkDownAKnownPathFollowsEveryChangeOnTheWay) {
  const fs::path outside = temp();
  writeFile(outside / "FONTS" / "X.TXT", "outside");
  const fs::path root = c();
  struct Change {
    const char* what;
    std::function<void()> make;
    std::string seen;
  } changes[] = {
      {"nothing", [] {}, "first"},
      {"the file replaced", [&] { writeFile(root / "HV" / "FONTS" / "X.TXT", "second"); }, "second"},
      {"the upper directory renamed", [&] { fs::rename(root / "HV", root / "OLD"); }, "error 3"},
      {"the upper directory renamed and another made in its place",
       [&] {
         fs::rename(root / "HV", root / "OLD");
         writeFile(root / "HV" / "FONTS" / "X.TXT", "new");
       },
       "new"},
      {"the upper directory swapped for a link outside",
       [&] {
         fs::rename(root / "HV", root / "OLD");
         fs::create_directory_symlink(outside, root / "HV");
       },
       "error 3"},
      {"the lower directory swapped for a link outside",
       [&] {
         fs::rename(root / "HV" / "FONTS", root / "OLD");
         fs::create_directory_symlink(outside / "FONTS", root / "HV" / "FONTS");
       },
       "error 3"},
      {"the lower directory swapped for a link inside",
       [&] {
         writeFile(root / "INSIDE" / "X.TXT", "inside");
         fs::rename(root / "HV" / "FONTS", root / "OLD");
         fs::create_directory_symlink(root / "INSIDE", root / "HV" / "FONTS");
       },
       "inside"},
      {"the lower directory moved out and back under another spelling",
       [&] {
         fs::rename(root / "HV" / "FONTS", root / "OLD");
         writeFile(root / "OLD" / "X.TXT", "moved");
         fs::rename(root / "OLD", root / "HV" / "fonts");
       },
       "moved"},
      {"the upper directory given a second spelling",
       [&] { writeFile(root / "Hv" / "FONTS" / "X.TXT", "other"); }, "first"},
      {"the drive's directory moved and another made at its path",
       [&] {
         fs::rename(root, root.string() + ".old");
         writeFile(root / "HV" / "FONTS" / "X.TXT", "fresh");
       },
       "fresh"},
  };
  for (bool watched : {true, false}) {
    Watching watching(watched);
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.what) + (watched ? ", watched" : ", not watched"));
      fs::remove_all(root.string() + ".old");
      for (const fs::directory_entry& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
      writeFile(root / "HV" / "FONTS" / "X.TXT", "first");
      ASSERT_EQ(readThrough(dos(), "C:\\HV\\FONTS\\X.TXT"), "first");
      change.make();
      EXPECT_EQ(readThrough(dos(), "C:\\HV\\FONTS\\X.TXT"), change.seen);
    }
  }
  fs::remove_all(root.string() + ".old");
}

// More directories than are kept at once: what was forgotten to make room is looked at again, and what
// is kept still follows changes.
TEST_F(DosTest, WalksThroughMoreDirectoriesThanAreKeptStayCurrent) {
  const fs::path outside = temp();
  writeFile(outside / "X.TXT", "outside");
  constexpr int directories = 150;
  auto path = [](int n) { return "C:\\D" + std::to_string(n) + "\\SUB\\X.TXT"; };
  for (int n = 0; n < directories; ++n)
    writeFile(c() / ("D" + std::to_string(n)) / "SUB" / "X.TXT", std::to_string(n));
  for (int round = 0; round < 2; ++round)
    for (int n = 0; n < directories; ++n) ASSERT_EQ(readThrough(dos(), path(n)), std::to_string(n));
  for (int n : {0, directories - 1}) {
    const fs::path sub = c() / ("D" + std::to_string(n)) / "SUB";
    fs::rename(sub, c() / ("OLD" + std::to_string(n)));
    fs::create_directory_symlink(outside, sub);
    EXPECT_EQ(readThrough(dos(), path(n)), "error 3") << path(n);
  }
  EXPECT_EQ(readThrough(dos(), path(1)), "1");
}

// Everything a lookup can tell of the entries in C:\DEST, through each call that answers from it: a
// search of the whole directory, then for each entry a search of its plain name and its attributes.
std::string dosView(platform::Dos& dos) {
  std::string view;
  platform::FindData data;
  for (platform::DosResult r = dos.findFirst("C:\\DEST\\*.*", platform::fileAttributes::directory, data);
       r.ok(); r = dos.findNext(data)) {
    const std::string name = data.name;
    if (name == "." || name == "..") continue;
    view += name + " " + std::to_string(data.size) + " " + std::to_string(data.attribute) + " " +
            std::to_string(data.date) + " " + std::to_string(data.time);
    platform::FindData plain;
    if (dos.findFirst("C:\\DEST\\" + name, platform::fileAttributes::directory, plain).ok())
      view += std::string(" / ") + plain.name + " " + std::to_string(plain.size) + " " +
              std::to_string(plain.date) + " " + std::to_string(plain.time);
    std::uint8_t attributes = 0xFF;
    dos.getAttributes("C:\\DEST\\" + name, attributes);
    view += " / " + std::to_string(attributes) + "\n";
  }
  return view;
}

// The same, as the host has it now (the test's names are all DOS names already).
std::string hostView(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  std::string view;
  for (const std::string& name : names) {
    struct stat info {};
    if (::stat((dir / name).c_str(), &info) != 0) continue;
    const bool directory = S_ISDIR(info.st_mode);
    const std::uint32_t size = directory ? 0 : static_cast<std::uint32_t>(info.st_size);
    const int attributes =
        (directory ? platform::fileAttributes::directory : 0) |
        ((info.st_mode & S_IWUSR) ? 0 : platform::fileAttributes::readOnly);
    std::uint16_t date = 0, time = 0;
    platform::toDosDateTime(info.st_mtime, date, time);
    const std::string common = std::to_string(size) + " " + std::to_string(date) + " " + std::to_string(time);
    view += name + " " + std::to_string(size) + " " + std::to_string(attributes) + " " + std::to_string(date) +
            " " + std::to_string(time) + " / " + name + " " + common + " / " + std::to_string(attributes) + "\n";
  }
  return view;
}

void setTimes(const fs::path& path, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// What each entry's stat said is kept in a watched directory; every change made from outside between
// two calls, to a name or to what a stat says of it, must be seen by the next call, as where nothing
// is kept. Each change follows a look at every entry, so that each one's status is kept before it.
TEST_F(DosTest, EveryChangeFromOutsideIsSeenByTheNextCall) {
  const fs::path dest = c() / "DEST";
  fs::create_directories(dest);
  const bool watchable = platform::canWatchHostDirectory(dest);
  // A descriptor opened from outside before everything was looked at, written through later.
  int writer = -1;
  struct Change {
    const char* what;
    std::function<void()> make;
  } changes[] = {
      {"nothing", [] {}},
      {"a file created", [&] { writeFile(dest / "NEW.TXT", "new"); }},
      {"a file grown", [&] { std::ofstream(dest / "A.TXT", std::ios::app) << "more bytes"; }},
      {"a file cut short", [&] { fs::resize_file(dest / "B.TXT", 1); }},
      {"a file written through a descriptor opened before",
       [&] { ASSERT_EQ(::pwrite(writer, "0123456789", 10, 100), 10); }},
      {"a file made read-only", [&] { makeReadOnly(dest / "A.TXT"); }},
      {"a file made writable again", [&] { ::chmod((dest / "A.TXT").c_str(), 0644); }},
      {"a file's time set back", [&] { setTimes(dest / "B.TXT", 700000000); }},
      {"a file deleted", [&] { fs::remove(dest / "NEW.TXT"); }},
      {"a file renamed", [&] { fs::rename(dest / "B.TXT", dest / "C.TXT"); }},
      {"a file renamed over another", [&] { fs::rename(dest / "C.TXT", dest / "A.TXT"); }},
      {"a file replaced by a directory", [&] {
         fs::remove(dest / "W.TXT");
         fs::create_directory(dest / "W.TXT");
       }},
      {"a directory's time set back", [&] { setTimes(dest / "W.TXT", 800000000); }},
      {"a file made in a directory", [&] { writeFile(dest / "W.TXT" / "IN.TXT", "in"); }},
      {"the directory's own time set", [&] { setTimes(dest, 800000000); }},
      {"a file made read-only after that", [&] { makeReadOnly(dest / "A.TXT"); }},
  };
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    Watching watching(watched);
    fs::remove_all(dest);
    writeFile(dest / "A.TXT", "aaaa");
    writeFile(dest / "B.TXT", "bbbbbbbb");
    writeFile(dest / "W.TXT", "");
    setTimes(dest / "A.TXT", 900000000);
    setTimes(dest / "B.TXT", 900000000);
    writer = ::open((dest / "W.TXT").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(dosView(dos()), hostView(dest));
    const unsigned reads = platform::hostDirectoryReads();
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what);
      ASSERT_EQ(dosView(dos()), hostView(dest)) << "before the change";
      change.make();
      EXPECT_EQ(dosView(dos()), hostView(dest));
    }
    ::close(writer);
    // Watched, the names were read once and followed from then on, but for the one change to the
    // directory's own attributes (whether it can be read is asked again); else they are read again.
    if (watched && watchable) {
      EXPECT_EQ(platform::hostDirectoryReads(), reads + 1);
    }
  }
}

// The calls that change names check what stands first; after a change from outside, what they check is
// what is there now.
TEST_F(DosTest, ChecksBeforeAChangeSeeWhatWasChangedFromOutside) {
  const fs::path dest = c() / "DEST";
  writeFile(dest / "A.TXT", "a");
  writeFile(dest / "B.TXT", "b");
  platform::FileHandle handle = 0;
  std::uint8_t attributes = 0;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
    dos().getAttributes(std::string("C:\\DEST\\") + name, attributes);  // each one looked at first

  writeFile(dest / "C.TXT", "c");
  EXPECT_EQ(dos().rename("C:\\DEST\\A.TXT", "C:\\DEST\\C.TXT").error, platform::dosErrors::accessDenied);
  fs::remove(dest / "C.TXT");
  EXPECT_TRUE(dos().rename("C:\\DEST\\A.TXT", "C:\\DEST\\C.TXT").ok());
  EXPECT_EQ(readFile(dest / "C.TXT"), "a");

  makeReadOnly(dest / "B.TXT");
  EXPECT_EQ(dos().deleteFile("C:\\DEST\\B.TXT").error, platform::dosErrors::accessDenied);
  EXPECT_EQ(dos().create("C:\\DEST\\B.TXT", 0, handle).error, platform::dosErrors::accessDenied);
  EXPECT_EQ(dos().open("C:\\DEST\\B.TXT", platform::OpenAccess::write, handle).error,
            platform::dosErrors::accessDenied);
  ::chmod((dest / "B.TXT").c_str(), 0644);
  ASSERT_TRUE(dos().open("C:\\DEST\\B.TXT", platform::OpenAccess::write, handle).ok());
  dos().close(handle);

  fs::remove(dest / "B.TXT");
  EXPECT_EQ(dos().open("C:\\DEST\\B.TXT", platform::OpenAccess::read, handle).error,
            platform::dosErrors::fileNotFound);
  ASSERT_TRUE(dos().create("C:\\DEST\\B.TXT", 0, handle).ok());  // made anew, not truncated
  dos().close(handle);
  EXPECT_EQ(readFile(dest / "B.TXT"), "");
}

TEST_F(DosTest, SearchForAPlainNameFindsItInAnySpelling) {
  writeFile(c() / "Mixed.Tdf", "1234");
  platform::FindData data;
  ASSERT_TRUE(dos().findFirst("C:\\MIXED.TDF", 0, data).ok());
  EXPECT_STREQ(data.name, "MIXED.TDF");
  EXPECT_EQ(data.size, 4u);
  EXPECT_EQ(dos().findNext(data).error, platform::dosErrors::noMoreFiles);
  EXPECT_EQ(dos().findFirst("C:\\ABSENT.TDF", 0, data).error, platform::dosErrors::fileNotFound);
}

// What the watch tells of a directory's files, for whoever keeps their bytes: every change counts,
// and a look that finds none leaves the number as it was.
TEST_F(DosTest, TheWatchedChangesOfADirectoryMoveWithEveryChangeInIt) {
  fs::create_directories(c() / "SRC");
  if (!platform::canWatchHostDirectory(c() / "SRC"))
    GTEST_SKIP() << "the temporary directory is on a file system that is not watched";
  writeFile(c() / "SRC" / "data.bin", "0123456789");
  const std::string directory = (c() / "SRC").string();
  EXPECT_EQ(platform::watchedDirectoryChanges(directory), 0u);  // not looked at yet
  ASSERT_TRUE(exists(dos(), "C:\\SRC\\DATA.BIN"));
  std::uint64_t last = platform::watchedDirectoryChanges(directory);
  EXPECT_NE(last, 0u);

  struct Change {
    const char* what;
    std::function<void()> make;
    bool seen;
  } changes[] = {
      {"nothing", [] {}, false},
      {"bytes written in place",
       [&] {
         std::fstream file(c() / "SRC" / "data.bin", std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(3);
         file.write("x", 1);
       },
       true},
      {"nothing again", [] {}, false},
      {"truncated", [&] { fs::resize_file(c() / "SRC" / "data.bin", 4); }, true},
      {"a file made", [&] { writeFile(c() / "SRC" / "other.bin", "o"); }, true},
      {"a file renamed", [&] { fs::rename(c() / "SRC" / "other.bin", c() / "SRC" / "moved.bin"); }, true},
      {"a file deleted", [&] { fs::remove(c() / "SRC" / "moved.bin"); }, true},
      {"a file elsewhere", [&] { writeFile(c() / "elsewhere.bin", "e"); }, false},
  };
  for (const Change& change : changes) {
    change.make();
    exists(dos(), "C:\\SRC\\DATA.BIN");  // the look that takes the changes in
    const std::uint64_t now = platform::watchedDirectoryChanges(directory);
    EXPECT_EQ(now != last, change.seen) << change.what;
    EXPECT_NE(now, 0u) << change.what;
    last = now;
  }

  // Gone and replaced: another directory, never the number the first one had.
  fs::rename(c() / "SRC", c() / "OLDSRC");
  writeFile(c() / "SRC" / "data.bin", "new");
  ASSERT_TRUE(exists(dos(), "C:\\SRC\\DATA.BIN"));
  EXPECT_NE(platform::watchedDirectoryChanges(directory), last);

  Watching off(false);
  ASSERT_TRUE(exists(dos(), "C:\\SRC\\DATA.BIN"));
  EXPECT_EQ(platform::watchedDirectoryChanges(directory), 0u);
}

}  // namespace
