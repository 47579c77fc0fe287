/*
 * Exercises the virtual DOS's file calls on drive C against a real host directory: names, handles,
 * access modes, time stamps and the error code a refusal gives. A fixture test lays out host files
 * under c(), works on them through dos() with DOS paths, then checks the results, often on the
 * host side too. Open handles are state shared by the calls of a test, so tests close what they
 * open, and some finish by checking that openFileCount() is back to zero. The two tests at the end
 * use no fixture and check time conversion and the mapping of host errors directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos/dos_host.h"
#include "platform/dos_test_fixture.h"
#include "platform/dos/virtual_dos.h"

namespace dostest {
namespace {

using platform::DosResult;
using platform::FileHandle;
using platform::OpenAccess;
using platform::SeekOrigin;
namespace dosErrors = platform::dosErrors;

class DosFiles : public DosTest {
 protected:
  // Makes one read call, so at most 65536 bytes come back; the string starts at full size and is
  // cut to the count that read reports.
  std::string readAll(std::string_view path) {
    FileHandle h = 0;
    EXPECT_TRUE(dos().open(path, OpenAccess::read, h).ok()) << path;
    std::string bytes(1 << 16, '\0');
    std::size_t done = 0;
    EXPECT_TRUE(dos().read(h, bytes.data(), bytes.size(), done).ok());
    EXPECT_TRUE(dos().close(h).ok());
    bytes.resize(done);
    return bytes;
  }
  // A successful open is closed at once, so a test can probe many paths without using up handles.
  // Success comes back as dosErrors::none.
  std::uint16_t openError(std::string_view path, OpenAccess access = OpenAccess::read) {
    FileHandle h = 0;
    DosResult r = dos().open(path, access, h);
    if (r.ok()) dos().close(h);
    return r.error;
  }
};

TEST_F(DosFiles, CreateWriteSeekReadRoundTrip) {
  FileHandle h = 0;
  ASSERT_TRUE(dos().create("C:\\new.dat", 0, h).ok());
  // DOS gives handles 0 to 4 to the standard devices, so the first file a program opens gets 5 or
  // higher.
  EXPECT_GE(h, 5);
  std::size_t done = 0;
  ASSERT_TRUE(dos().write(h, "hello world", 11, done).ok());
  EXPECT_EQ(done, 11u);
  std::uint32_t position = 0;
  // Five back from the end of 11 bytes is offset 6, the "w" of "hello world". The read that
  // follows asks for 16 bytes and succeeds with the 5 that are left.
  ASSERT_TRUE(dos().seek(h, -5, SeekOrigin::end, position).ok());
  EXPECT_EQ(position, 6u);
  char buffer[16] = {};
  ASSERT_TRUE(dos().read(h, buffer, sizeof buffer, done).ok());
  EXPECT_EQ(std::string(buffer, done), "world");
  ASSERT_TRUE(dos().seek(h, 5, SeekOrigin::start, position).ok());
  ASSERT_TRUE(dos().write(h, nullptr, 0, done).ok());  // a write of nothing ends the file here
  ASSERT_TRUE(dos().close(h).ok());
  EXPECT_EQ(dos().close(h).error, dosErrors::invalidHandle);
  // New names are upper case on the host.
  EXPECT_EQ(readFile(c() / "NEW.DAT"), "hello");
  // The refused second close must not be counted as another file closed.
  EXPECT_EQ(dos().openFileCount(), 0);
}

TEST_F(DosFiles, LookupsIgnoreCaseAndHideWhatDosCannotName) {
  writeFile(c() / "Fonts" / "times.oln", "outline");
  // Both base names have 11 characters where DOS allows eight, so neither file can be named from
  // DOS.
  writeFile(c() / "a long name.txt", "x");
  writeFile(c() / "toolongname.txt", "x");
  EXPECT_EQ(readAll("C:\\FONTS\\TIMES.OLN"), "outline");
  EXPECT_EQ(readAll("c:\\fonts\\Times.Oln"), "outline");
  // This is the long name cut to eight characters; cutting must not make the hidden file
  // reachable.
  EXPECT_EQ(openError("C:\\TOOLONGN.TXT"), dosErrors::fileNotFound);
  // A missing last part is "file not found", but a missing directory before it is "path not
  // found". The next line expects the same when a file is used as a directory.
  EXPECT_EQ(openError("C:\\MISSING\\X.TXT"), dosErrors::pathNotFound);
  EXPECT_EQ(openError("C:\\FONTS\\TIMES.OLN\\X"), dosErrors::pathNotFound);
  EXPECT_EQ(openError("C:\\FONTS"), dosErrors::accessDenied);
  EXPECT_EQ(openError("Q:\\X.TXT"), dosErrors::pathNotFound);
  // Creating the existing name in another case truncates that file instead of adding a second one.
  FileHandle h = 0;
  ASSERT_TRUE(dos().create("C:\\FONTS\\TIMES.OLN", 0, h).ok());
  dos().close(h);
  EXPECT_EQ(readFile(c() / "Fonts" / "times.oln"), "");
  EXPECT_FALSE(fs::exists(c() / "Fonts" / "TIMES.OLN"));
}

TEST_F(DosFiles, DotDotStopsAtTheRoot) {
  // The drive's root sits next to a file it must never reach.
  fs::path parent = temp();
  writeFile(parent / "SECRET.TXT", "outside");
  writeFile(parent / "DRIVE" / "SUB" / "INSIDE.TXT", "inside");
  // The drive's root becomes a subdirectory of the temporary directory, which makes SECRET.TXT its
  // sibling on the host.
  config().drives[0].hostDirectories = {(parent / "DRIVE").string()};
  ASSERT_TRUE(dos().setCurrentDirectory("C:\\SUB").ok());
  // From C:\SUB the first ".." reaches the root and the other two stay there, so this resolves to
  // C:\SUB\INSIDE.TXT.
  EXPECT_EQ(readAll("..\\..\\..\\SUB\\INSIDE.TXT"), "inside");
  // The error is about the file, not the path: ".." ends at the drive's root, which exists but
  // holds no SECRET.TXT.
  EXPECT_EQ(openError("..\\SECRET.TXT"), dosErrors::fileNotFound);
  EXPECT_EQ(openError("C:\\..\\..\\SECRET.TXT"), dosErrors::fileNotFound);
  FileHandle h = 0;
  ASSERT_TRUE(dos().create("..\\..\\ESCAPE.TXT", 0, h).ok());
  dos().close(h);
  EXPECT_TRUE(fs::exists(parent / "DRIVE" / "ESCAPE.TXT"));
  EXPECT_FALSE(fs::exists(parent / "ESCAPE.TXT"));
}

TEST_F(DosFiles, SymbolicLinksLeadingOutsideAreAbsent) {
  fs::path outside = temp();
  writeFile(outside / "SECRET.TXT", "outside");
  writeFile(c() / "REAL" / "FILE.TXT", "inside");
  fs::create_directory_symlink(outside, c() / "OUT");
  fs::create_symlink(outside / "SECRET.TXT", c() / "LEAK.TXT");
  fs::create_directory_symlink(c() / "REAL", c() / "ALIAS");
  // The target does not exist, so a create that followed this link would make a new file outside
  // the drive.
  fs::create_symlink(outside / "NEW.TXT", c() / "DANGLE.TXT");

  // Here the hidden link is a directory on the way, hence a path error; LEAK.TXT is the last part,
  // hence a file error.
  EXPECT_EQ(openError("C:\\OUT\\SECRET.TXT"), dosErrors::pathNotFound);
  EXPECT_EQ(openError("C:\\LEAK.TXT"), dosErrors::fileNotFound);
  EXPECT_EQ(readAll("C:\\ALIAS\\FILE.TXT"), "inside");  // a link inside the drive is followed

  // Nothing is written through a hidden link: not by create, mkdir or rename.
  FileHandle h = 0;
  // Opening a hidden link reports it as absent, but its name is still taken on the host, so create
  // has to refuse.
  EXPECT_EQ(dos().create("C:\\DANGLE.TXT", 0, h).error, dosErrors::accessDenied);
  EXPECT_EQ(dos().create("C:\\LEAK.TXT", 0, h).error, dosErrors::accessDenied);
  EXPECT_EQ(dos().create("C:\\OUT\\X.TXT", 0, h).error, dosErrors::pathNotFound);
  EXPECT_EQ(dos().makeDirectory("C:\\OUT\\SUB").error, dosErrors::pathNotFound);
  // The source is an ordinary file inside the drive; it is the target name, held by the dangling
  // link, that causes the refusal.
  EXPECT_EQ(dos().rename("C:\\REAL\\FILE.TXT", "C:\\DANGLE.TXT").error, dosErrors::accessDenied);
  EXPECT_FALSE(fs::exists(outside / "NEW.TXT"));
  EXPECT_EQ(readFile(outside / "SECRET.TXT"), "outside");
  EXPECT_EQ(dos().openFileCount(), 0);
}

// A POSIX host lets root write to a read-only file, and deleting depends on the directory's
// permissions, not the file's. The refusals must therefore come from the virtual DOS itself.
TEST_F(DosFiles, ReadOnlyFilesRefuseWritesEvenWhereTheHostWouldNot) {
  writeFile(c() / "LOCKED.TXT", "keep");
  makeReadOnly(c() / "LOCKED.TXT");
  EXPECT_EQ(openError("LOCKED.TXT", OpenAccess::read), dosErrors::none);
  EXPECT_EQ(openError("LOCKED.TXT", OpenAccess::write), dosErrors::accessDenied);
  EXPECT_EQ(openError("LOCKED.TXT", OpenAccess::readWrite), dosErrors::accessDenied);
  FileHandle h = 0;
  EXPECT_EQ(dos().create("LOCKED.TXT", 0, h).error, dosErrors::accessDenied);
  EXPECT_EQ(dos().deleteFile("LOCKED.TXT").error, dosErrors::accessDenied);
  EXPECT_EQ(readFile(c() / "LOCKED.TXT"), "keep");
}

TEST_F(DosFiles, AccessModesAreEnforcedPerHandle) {
  writeFile(c() / "DATA.BIN", "abc");
  FileHandle reader = 0;
  FileHandle writer = 0;
  // Both handles are open on the same file at once, which shows that the access mode belongs to
  // the handle and not to the file.
  ASSERT_TRUE(dos().open("DATA.BIN", OpenAccess::read, reader).ok());
  ASSERT_TRUE(dos().open("DATA.BIN", OpenAccess::write, writer).ok());
  char c = 0;
  std::size_t done = 0;
  EXPECT_EQ(dos().write(reader, "x", 1, done).error, dosErrors::accessDenied);
  EXPECT_EQ(dos().read(writer, &c, 1, done).error, dosErrors::accessDenied);
  EXPECT_EQ(dos().read(99, &c, 1, done).error, dosErrors::invalidHandle);
  // Handle 1 is standard output in DOS. These file calls treat it like 99, a number that was not
  // handed out.
  EXPECT_EQ(dos().read(1, &c, 1, done).error, dosErrors::invalidHandle);
  dos().close(reader);
  dos().close(writer);
}

TEST_F(DosFiles, FifteenFilesAtOnceAsWithTwentyHandles) {
  writeFile(c() / "A.TXT", "a");
  std::vector<FileHandle> handles;
  FileHandle h = 0;
  while (dos().open("A.TXT", OpenAccess::read, h).ok()) handles.push_back(h);
  // The loop stops at the first refused open, so the count is the limit: 20 handles less the five
  // standard ones.
  EXPECT_EQ(handles.size(), 15u);
  EXPECT_EQ(dos().open("A.TXT", OpenAccess::read, h).error, dosErrors::tooManyOpenFiles);
  for (FileHandle open : handles) dos().close(open);
  EXPECT_EQ(dos().openFileCount(), 0);
}

TEST_F(DosFiles, FileTimeTravelsAsDosWordsInTwoSecondSteps) {
  writeFile(c() / "STAMP.TXT", "x");
  FileHandle h = 0;
  ASSERT_TRUE(dos().open("STAMP.TXT", OpenAccess::read, h).ok());
  // A DOS date packs years since 1980, month and day into 7, 4 and 5 bits: 21 July 1994 is 14, 7
  // and 21. The time word holds hours, minutes and halved seconds, so 58 is stored as 29 and
  // survives the round trip because it is even.
  const std::uint16_t date = ((1994 - 1980) << 9) | (7 << 5) | 21;
  const std::uint16_t time = (13 << 11) | (45 << 5) | (58 / 2);
  ASSERT_TRUE(dos().setFileTime(h, date, time).ok());
  std::uint16_t gotDate = 0;
  std::uint16_t gotTime = 0;
  ASSERT_TRUE(dos().getFileTime(h, gotDate, gotTime).ok());
  dos().close(h);
  EXPECT_EQ(gotDate, date);
  EXPECT_EQ(gotTime, time);
  // DOS times carry no zone and mean local time, so the host's stamp is compared after
  // localtime_r. tm_year counts from 1900, making 1994 read 94.
  struct stat info {};
  ASSERT_EQ(stat((c() / "STAMP.TXT").c_str(), &info), 0);
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(local.tm_year, 94);
  EXPECT_EQ(local.tm_hour, 13);
  EXPECT_EQ(local.tm_sec, 58);
}

TEST(DosTime, OutOfRangeTimesClampToWhatDosCanSay) {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  // DOS dates begin in 1980, so an earlier time becomes midnight on 1 January 1980: year 0, month
  // 1, day 1.
  platform::toDosDateTime(0, date, time);  // 1970
  EXPECT_EQ(date, (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  platform::toDosDateTime(platform::fromDosDateTime(date, time) + 3, date, time);
  EXPECT_EQ(time, 1);  // 3 seconds is one 2-second step
}

TEST(DosHostErrors, HostErrorsBecomeDosErrorsOrDeviceErrors) {
  using platform::IoDirection;
  // The three EIO rows differ only in direction: the same host error becomes device code 12, 11 or
  // 10, which DOS knows as general failure, read fault and write fault.
  struct Case {
    int error;
    IoDirection direction;
    // Tells how to read code: a DOS error number when false, a device error code when true. The 0
    // in the EROFS row is therefore "write protected", not success.
    bool device;
    std::uint16_t code;
  } cases[] = {
      {ENOENT, IoDirection::none, false, dosErrors::fileNotFound},
      {ENOTDIR, IoDirection::none, false, dosErrors::pathNotFound},
      {EACCES, IoDirection::write, false, dosErrors::accessDenied},
      {EEXIST, IoDirection::write, false, dosErrors::accessDenied},
      {EMFILE, IoDirection::none, false, dosErrors::tooManyOpenFiles},
      {EXDEV, IoDirection::write, false, dosErrors::notSameDevice},
      {EROFS, IoDirection::write, true, 0},
      {EIO, IoDirection::none, true, 12},
      {EIO, IoDirection::read, true, 11},
      {EIO, IoDirection::write, true, 10},
      {ENXIO, IoDirection::read, true, 11},
  };
  for (const Case& c : cases) {
    platform::HostFailure failure =
        platform::classifyHostError(c.error, c.direction, dosErrors::fileNotFound);
    EXPECT_EQ(failure.device, c.device) << std::strerror(c.error);
    EXPECT_EQ(failure.code, c.code) << std::strerror(c.error);
  }
}

}  // namespace
}  // namespace dostest
