// Reads served from what a handle already read must give exactly the bytes the file holds: after
// writes through any of our handles, and after changes the watch has seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/host_names.h"
#include "platform/dos_test_fixture.h"

namespace {

using namespace dostest;
using platform::DosResult;
using platform::FileHandle;
using platform::OpenAccess;
using platform::SeekOrigin;

class DosReadCache : public DosTest {
 protected:
  FileHandle openFile(const char* name, OpenAccess access = OpenAccess::readWrite) {
    FileHandle h = 0;
    EXPECT_TRUE(dos().open(name, access, h).ok()) << name;
    return h;
  }
  std::string readAt(FileHandle h, std::uint32_t at, std::size_t count) {
    std::uint32_t position = 0;
    EXPECT_TRUE(dos().seek(h, static_cast<std::int32_t>(at), SeekOrigin::start, position).ok());
    std::string bytes(count, '\0');
    std::size_t done = 0;
    EXPECT_TRUE(dos().read(h, bytes.data(), count, done).ok());
    bytes.resize(done);
    return bytes;
  }
  void writeAt(FileHandle h, std::uint32_t at, std::string_view bytes) {
    std::uint32_t position = 0;
    EXPECT_TRUE(dos().seek(h, static_cast<std::int32_t>(at), SeekOrigin::start, position).ok());
    std::size_t done = 0;
    EXPECT_TRUE(dos().write(h, bytes.data(), bytes.size(), done).ok());
    EXPECT_EQ(done, bytes.size());
  }
  std::uint32_t size(FileHandle h) {
    std::uint32_t position = 0;
    EXPECT_TRUE(dos().seek(h, 0, SeekOrigin::end, position).ok());
    return position;
  }
};

// Two handles on one file, and the file as it must be, through a long run of seeks, reads, writes and
// truncations by either: every read and every size must match.
TEST_F(DosReadCache, ReadsThroughTwoHandlesAlwaysSeeTheFileAsWritten) {
  std::string model = randomBytes(1500000, 7);  // longer than any handle keeps
  writeFile(c() / "DATA.BIN", model);
  const FileHandle handles[] = {openFile("DATA.BIN"), openFile("DATA.BIN")};
  std::mt19937 random(42);
  const auto pick = [&](std::uint32_t limit) { return static_cast<std::uint32_t>(random() % limit); };
  // Sizes around the read-ahead and the most a handle keeps, small ones for headers.
  const std::size_t sizes[] = {1, 16, 143, 4096, 16384, 65535, 65536, 65537, 200000, 1100000};
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const FileHandle h = handles[pick(2)];
    const std::uint32_t at = pick(static_cast<std::uint32_t>(model.size()) + 70000);
    switch (pick(8)) {
      case 0: {
        // A write, past the end too: the gap reads as zeros.
        const std::string bytes = randomBytes(sizes[pick(6)], static_cast<unsigned>(step));
        writeAt(h, at, bytes);
        if (at > model.size()) model.resize(at, '\0');
        model.replace(at, std::min(bytes.size(), model.size() - at), bytes);
        break;
      }
      case 1: {
        // A write of nothing sets the end.
        const std::uint32_t end = pick(static_cast<std::uint32_t>(model.size()) + 1);
        writeAt(h, end, {});
        model.resize(end, '\0');
        break;
      }
      case 2:
        ASSERT_EQ(size(h), model.size());
        break;
      default: {
        const std::size_t count = sizes[pick(std::size(sizes))];
        const std::string expected = at >= model.size() ? std::string() : model.substr(at, count);
        ASSERT_EQ(readAt(h, at, count), expected) << "at " << at << ", " << count << " bytes";
      }
    }
  }
  for (const FileHandle h : handles) ASSERT_TRUE(dos().close(h).ok());
  EXPECT_EQ(readFile(c() / "DATA.BIN"), model);
}

// Small reads at a new place read only a little ahead, and reads that go on from there read far
// ahead: reads in sequence, a header's fields and a table near the end, across both limits and the
// file's end, must give exactly the file's bytes, and nothing past its end.
TEST_F(DosReadCache, SmallReadsAndReadsThatGoOnGiveTheFileExactly) {
  struct Read {
    std::uint32_t fromEnd;  // read at the end less this, when `at` is 0 and this is not
    std::uint32_t at;
    std::size_t count;
  };
  const std::vector<Read> header = {{0, 0, 4096}, {0, 67, 4096}, {0, 71, 4096}, {44, 0, 4096}, {0, 14, 2}};
  std::vector<Read> inSequence;
  for (std::uint32_t at = 0; at < 90000; at += 4096) inSequence.push_back({0, at, 4096});
  std::vector<Read> straddling;  // each starts inside what the one before read ahead
  for (std::uint32_t at = 0; at < 90000; at += 6000) straddling.push_back({0, at, 9000});
  const std::vector<Read> patterns[] = {header, inSequence, straddling, {{0, 8191, 2}, {0, 8193, 1}, {1, 0, 16}}};
  for (const std::size_t length : {std::size_t{100}, std::size_t{8191}, std::size_t{8192}, std::size_t{8193},
                                   std::size_t{20417}, std::size_t{73729}}) {
    const std::string model = randomBytes(length, static_cast<unsigned>(length));
    writeFile(c() / "DRAWING.DRW", model);
    for (std::size_t p = 0; p < std::size(patterns); ++p) {
      const FileHandle h = openFile("DRAWING.DRW", OpenAccess::read);
      for (const Read& read : patterns[p]) {
        const std::uint32_t at =
            read.fromEnd ? static_cast<std::uint32_t>(length - std::min<std::size_t>(read.fromEnd, length)) : read.at;
        const std::string expected = at >= length ? std::string() : model.substr(at, read.count);
        ASSERT_EQ(readAt(h, at, read.count), expected)
            << length << "-byte file, pattern " << p << ", " << read.count << " bytes at " << at;
      }
      ASSERT_EQ(size(h), length);
      ASSERT_TRUE(dos().close(h).ok());
    }
  }
}

// A read after the file changed through another way in: what was kept of it is not served.
TEST_F(DosReadCache, AReadAfterTheFileChangedThroughAnotherOfOurCallsSeesTheNewBytes) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string after;  // the file's bytes afterwards
  } cases[] = {
      {"written through another handle",
       [&] {
         const FileHandle other = openFile("DATA.BIN", OpenAccess::write);
         writeAt(other, 2, "XY");
         ASSERT_TRUE(dos().close(other).ok());
       },
       "01XY456789"},
      {"grown through another handle",
       [&] {
         const FileHandle other = openFile("DATA.BIN", OpenAccess::write);
         writeAt(other, 10, "ab");
         ASSERT_TRUE(dos().close(other).ok());
       },
       "0123456789ab"},
      {"cut short through another handle",
       [&] {
         const FileHandle other = openFile("DATA.BIN", OpenAccess::write);
         writeAt(other, 4, {});
         ASSERT_TRUE(dos().close(other).ok());
       },
       "0123"},
      {"created anew under its name",
       [&] {
         FileHandle other = 0;
         ASSERT_TRUE(dos().create("DATA.BIN", 0, other).ok());
         std::size_t done = 0;
         ASSERT_TRUE(dos().write(other, "new", 3, done).ok());
         ASSERT_TRUE(dos().close(other).ok());
       },
       "new"},
      {"created anew and left empty",
       [&] {
         FileHandle other = 0;
         ASSERT_TRUE(dos().create("DATA.BIN", 0, other).ok());
         ASSERT_TRUE(dos().close(other).ok());
       },
       ""},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.what);
    writeFile(c() / "DATA.BIN", "0123456789");
    const FileHandle reader = openFile("DATA.BIN", OpenAccess::read);
    ASSERT_EQ(readAt(reader, 0, 4), "0123");
    ASSERT_EQ(readAt(reader, 8, 100), "89");  // to the end, which is known from now on
    change.change();
    EXPECT_EQ(size(reader), change.after.size());
    EXPECT_EQ(readAt(reader, 0, 100), change.after);
    EXPECT_EQ(readAt(reader, 10, 100), change.after.substr(std::min<std::size_t>(10, change.after.size())));
    ASSERT_TRUE(dos().close(reader).ok());
  }
}

// Another program's change to the file is seen once the watch has reported it, at the next lookup.
TEST_F(DosReadCache, AReadAfterAnOutsideChangeTheWatchSawSeesTheNewBytes) {
  writeFile(c() / "SRC" / "DATA.BIN", "0123456789");
  if (!platform::canWatchHostDirectory(c() / "SRC"))
    GTEST_SKIP() << "the temporary directory is on a file system that is not watched";
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string after;
  } cases[] = {
      {"written in place",
       [&] {
         const int fd = ::open((c() / "SRC" / "DATA.BIN").c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "AB", 2, 3), 2);
         ::close(fd);
       },
       "012AB56789"},
      {"appended to", [&] { std::ofstream(c() / "SRC" / "DATA.BIN", std::ios::app) << "++"; },
       "0123456789++"},
      {"truncated", [&] { fs::resize_file(c() / "SRC" / "DATA.BIN", 3); }, "012"},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.what);
    writeFile(c() / "SRC" / "DATA.BIN", "0123456789");
    const FileHandle reader = openFile("C:\\SRC\\DATA.BIN", OpenAccess::read);
    ASSERT_EQ(readAt(reader, 0, 100), "0123456789");
    change.change();
    std::uint8_t attributes = 0;
    ASSERT_TRUE(dos().getAttributes("C:\\SRC\\DATA.BIN", attributes).ok());  // a lookup
    EXPECT_EQ(size(reader), change.after.size());
    EXPECT_EQ(readAt(reader, 0, 100), change.after);
    ASSERT_TRUE(dos().close(reader).ok());
  }
}

// Every read is still a DOS call of its own, counted and open to faults, even when no host read
// is needed for it.
TEST_F(DosReadCache, AReadServedFromKeptBytesIsStillCountedAndCanFail) {
  writeFile(c() / "DATA.BIN", "0123456789");
  const FileHandle h = openFile("DATA.BIN", OpenAccess::read);
  ASSERT_EQ(readAt(h, 0, 4), "0123");
  const unsigned reads = dos().operationCount("read");
  dos().injectFault({"read", reads + 1, false, platform::dosErrors::accessDenied, false});
  std::uint32_t position = 0;
  ASSERT_TRUE(dos().seek(h, 2, SeekOrigin::start, position).ok());
  char bytes[4] = {};
  std::size_t done = 0;
  EXPECT_EQ(dos().read(h, bytes, sizeof bytes, done).error, platform::dosErrors::accessDenied);
  EXPECT_EQ(done, 0u);
  ASSERT_TRUE(dos().read(h, bytes, sizeof bytes, done).ok()) << "the place did not move";
  EXPECT_EQ(std::string(bytes, done), "2345");
  EXPECT_EQ(dos().operationCount("read"), reads + 2);
  ASSERT_TRUE(dos().close(h).ok());
}

}  // namespace
