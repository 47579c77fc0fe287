// The single-operation wrappers: statuses and messages for each outcome, and the stream modes.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "dosfile/fixture.h"

namespace dosfile_test {
namespace {

using dosfile::FileStatus;
using dosfile::StreamPtr;
namespace flags = dosfile::openFlags;
namespace fs = std::filesystem;

// Exercises the guarded file calls one at a time: access, delete, rename, open, read, write, seek,
// close and size. Most tests are tables whose rounds prepare a host file, arm a fault, queue the
// key for the expected box, then compare the status, the boxes and the bytes on the host. Streams
// buffer their data, so a failed write may be reported by a later call, and host files are
// compared after the close. Faults for an open stream are armed after its opening, which they
// could otherwise disturb.
class FileOpsTest : public FileServicesTest {
 protected:
  fs::path hostC() { return tempDrive('C'); }
  // Takes away the write permission of owner, group and others and leaves the remaining bits
  // alone; DOS then refuses to write, delete or rename onto the file.
  void makeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
};

TEST_F(FileOpsTest, DosErrorsOfAccessDeleteAndRenameMapToStatuses) {
  struct Operation {
    const char* kind;
    std::function<FileStatus()> run;
  };
  const Operation operations[] = {
      {"attr", [] { return dosfile::guardedAccess("C:\\HERE.DAT", 0); }},
      {"delete", [] { return dosfile::guardedDelete("C:\\HERE.DAT"); }},
      {"rename", [] { return dosfile::guardedRename("C:\\HERE.DAT", "C:\\THERE.DAT"); }},
  };
  struct Case {
    std::uint16_t error;
    FileStatus status;
    std::vector<std::string> boxes;
  };
  // The first three errors are ordinary answers that the caller gets as a status without a box.
  // The others put up a disk error box, and Esc turns them into -1.
  const Case cases[] = {
      {2, -8, {}},
      {3, -8, {}},
      {5, -6, {}},
      {4, -1, {"err_dkerr"}},
      {15, -1, {"err_dkerr"}},
      {19, -1, {"err_dkerr"}},
  };
  for (const Operation& operation : operations) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(operation.kind) + " with DOS error " + std::to_string(c.error));
      // Written again in each round, so that the operation has a real file to act on and the later
      // check proves that the refused call left it alone.
      kftest::writeHostFile(hostC() / "HERE.DAT", "x");
      boxes.clear();
      injectDosError(operation.kind, c.error);
      // A key is queued just for the cases that show a box; an unused one would stay behind and
      // answer a later box.
      if (!c.boxes.empty()) pushKeys({esc});
      EXPECT_EQ(operation.run(), c.status);
      EXPECT_EQ(boxes, c.boxes);
      EXPECT_TRUE(fs::exists(hostC() / "HERE.DAT"));
      dos().clearFaults();
    }
  }
}

TEST_F(FileOpsTest, AccessDeleteAndRenameOnRealFiles) {
  kftest::writeHostFile(hostC() / "PLAIN.DAT", "p");
  kftest::writeHostFile(hostC() / "LOCKED.DAT", "l");
  makeReadOnly(hostC() / "LOCKED.DAT");
  fs::create_directory(hostC() / "SUB");

  // Mode 0 asks whether the name exists and mode 2 whether it may be written, so LOCKED.DAT passes
  // the first and gets -6 for the second. A directory counts as existing, and lower case is
  // accepted.
  EXPECT_EQ(dosfile::guardedAccess("C:\\MISSING.DAT", 0), -8);
  EXPECT_EQ(dosfile::guardedAccess("C:\\NODIR\\X.DAT", 0), -8);
  EXPECT_EQ(dosfile::guardedAccess("C:\\PLAIN.DAT", 0), 0);
  EXPECT_EQ(dosfile::guardedAccess("C:\\PLAIN.DAT", 2), 0);
  EXPECT_EQ(dosfile::guardedAccess("C:\\LOCKED.DAT", 0), 0);
  EXPECT_EQ(dosfile::guardedAccess("C:\\LOCKED.DAT", 2), -6);
  EXPECT_EQ(dosfile::guardedAccess("c:\\sub", 0), 0);

  // The refused rename must leave PLAIN.DAT in place, since the successful rename two lines on
  // needs it.
  EXPECT_EQ(dosfile::guardedRename("C:\\PLAIN.DAT", "C:\\LOCKED.DAT"), -6) << "the new name must not exist";
  EXPECT_EQ(dosfile::guardedRename("C:\\MISSING.DAT", "C:\\OTHER.DAT"), -8);
  EXPECT_EQ(dosfile::guardedRename("C:\\PLAIN.DAT", "C:\\SUB\\MOVED.DAT"), 0);
  EXPECT_EQ(kftest::readHostFile(hostC() / "SUB" / "MOVED.DAT"), "p");

  EXPECT_EQ(dosfile::guardedDelete("C:\\MISSING.DAT"), -8);
  EXPECT_EQ(dosfile::guardedDelete("C:\\LOCKED.DAT"), -6);
  EXPECT_EQ(dosfile::guardedDelete("C:\\SUB\\MOVED.DAT"), 0);
  EXPECT_EQ(dosfile::guardedAccess("C:\\SUB\\MOVED.DAT", 0), -8);
  // DOS already reports the file as missing, but the host's copy is looked for after the program
  // has ended, when pending deletions have been carried out.
  dos().endProgram();
  EXPECT_FALSE(fs::exists(hostC() / "SUB" / "MOVED.DAT"));

  EXPECT_TRUE(boxes.empty()) << "none of these shows a message";
  expectGuardRemoved();
}

TEST_F(FileOpsTest, OpenFlagsChooseTheMode) {
  // One round opens the file with the flags, lets use work on the stream, closes it and compares
  // the host's bytes with after.
  struct Case {
    const char* name;
    int flags;
    const char* before;  // nullptr: no file
    std::function<void(dosfile::StreamPtr&)> use;
    const char* after;  // the host file's bytes afterwards
  };
  // Builds a step that writes the text and expects its full length back. In text mode the added
  // carriage returns are not counted: "a\nb\n" returns 4 although the file gets 6 bytes. Capturing
  // the bare pointer works because the callers pass string literals.
  auto write = [](const char* text) {
    return [text](StreamPtr& s) {
      EXPECT_EQ(dosfile::guardedWrite(*s, text, int(std::strlen(text))), int(std::strlen(text)));
    };
  };
  // Flags of 0 mean append. Opening with write empties an existing file, while read with update
  // keeps it and changes bytes in place.
  const Case cases[] = {
      {"write creates", flags::write, nullptr, write("new"), "new"},
      {"write empties", flags::write, "old contents", write("new"), "new"},
      {"text write adds CR", flags::write | flags::text, nullptr, write("a\nb\n"), "a\r\nb\r\n"},
      {"append", 0, "old", write("+more"), "old+more"},
      {"update writes in place", flags::read | flags::update, "abcdef",
       [](StreamPtr& s) {
         char two[2];
         EXPECT_EQ(dosfile::guardedRead(*s, two, 2), 2);
         // The read already ended at offset 2, so this seek does not move the position; it
         // separates the read from the write that follows on the same stream.
         EXPECT_EQ(dosfile::guardedSeek(*s, 2), 0);
         EXPECT_EQ(dosfile::guardedWrite(*s, "XY", 2), 2);
       },
       "abXYef"},
      {"text read drops CR", flags::read | flags::text, "one\r\ntwo\r\n",
       [](StreamPtr& s) {
         char line[16];
         EXPECT_EQ(dosfile::guardedReadLine(*s, line, sizeof line), 0);
         EXPECT_STREQ(line, "one\n");
       },
       "one\r\ntwo\r\n"},
      {"binary read keeps CR", flags::read, "one\r\n",
       [](StreamPtr& s) {
         char line[16];
         EXPECT_EQ(dosfile::guardedReadLine(*s, line, sizeof line), 0);
         EXPECT_STREQ(line, "one\r\n");
       },
       "one\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the file of the previous round would remain, and a case that needs no file to
    // begin with would not be testing that.
    fs::remove(hostC() / "FILE.DAT");
    if (c.before) kftest::writeHostFile(hostC() / "FILE.DAT", c.before);
    StreamPtr stream;
    // A failed open has to end the test here, because the steps dereference the stream.
    ASSERT_EQ(dosfile::guardedOpen("C:\\FILE.DAT", c.flags, stream), 0);
    ASSERT_TRUE(stream);
    c.use(stream);
    EXPECT_EQ(dosfile::guardedClose(stream), 0);
    // The close empties the caller's pointer, so a closed stream cannot be used or closed again
    // through it.
    EXPECT_FALSE(stream);
    EXPECT_EQ(kftest::readHostFile(hostC() / "FILE.DAT"), c.after);
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dos().openFileCount(), 0);
}

TEST_F(FileOpsTest, FailedOpensShowTheirMessage) {
  kftest::writeHostFile(hostC() / "THERE.DAT", "x");
  struct Case {
    const char* name;
    const char* path;
    int flags;
    const char* faultKind;  // a DOS error 5 injected into this kind, or nullptr
    const char* box;
  };
  // For reading, a missing file or path gives err_dkerr and a refused open err_inval. For writing,
  // both the missing directory and the refused creation give err_wrerr.
  const Case cases[] = {
      {"read of a missing file", "C:\\MISSING.DAT", flags::read, nullptr, "err_dkerr"},
      {"read of a file on a missing path", "C:\\NO\\WHERE.DAT", flags::read | flags::text, nullptr,
       "err_dkerr"},
      {"read open refused", "C:\\THERE.DAT", flags::read, "open", "err_inval"},
      {"write into a missing directory", "C:\\NO\\NEW.DAT", flags::write, nullptr, "err_wrerr"},
      {"write create refused", "C:\\NEW.DAT", flags::write, "create", "err_wrerr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos().clearFaults();
    StreamPtr stream;  // holding a stream that the failed open must let go
    ASSERT_EQ(dosfile::guardedOpen("C:\\THERE.DAT", flags::read, stream), 0);
    boxes.clear();
    // Armed after the good open above, which an "open" fault would otherwise hit first.
    if (c.faultKind) injectDosError(c.faultKind, 5);
    pushKeys({esc});
    EXPECT_EQ(dosfile::guardedOpen(c.path, c.flags, stream), -1);
    EXPECT_FALSE(stream);
    EXPECT_EQ(boxes, std::vector<std::string>{c.box});
  }
  expectGuardRemoved();
}

TEST_F(FileOpsTest, ReadsLinesSeeksAndTheEndOfTheFile) {
  kftest::writeHostFile(hostC() / "TEXT.DAT", "first\r\nsecond");
  StreamPtr stream;
  ASSERT_EQ(dosfile::guardedOpen("C:\\TEXT.DAT", flags::read | flags::text, stream), 0);
  char line[32];
  EXPECT_EQ(dosfile::guardedReadLine(*stream, line, sizeof line), 0);
  EXPECT_STREQ(line, "first\n");
  // The last line has no line end, yet it is delivered as a normal line; -11 comes with the next
  // call, when nothing is left.
  EXPECT_EQ(dosfile::guardedReadLine(*stream, line, sizeof line), 0);
  EXPECT_STREQ(line, "second");
  EXPECT_EQ(dosfile::guardedReadLine(*stream, line, sizeof line), -11);
  EXPECT_EQ(dosfile::guardedClose(stream), 0);

  ASSERT_EQ(dosfile::guardedOpen("C:\\TEXT.DAT", flags::read, stream), 0);
  char bytes[32] = {};
  EXPECT_EQ(dosfile::guardedRead(*stream, bytes, 5), 5);
  // The file has 13 bytes, 7 for the first line with its CR and LF and 6 for "second". After 5 are
  // read, 8 remain of the 32 asked for.
  EXPECT_EQ(dosfile::guardedRead(*stream, bytes, 32), 8) << "a short read is not an error";
  EXPECT_EQ(dosfile::guardedRead(*stream, bytes, 32), -11);
  // In binary mode CR and LF both count, so offset 7 is the 's' of "second".
  EXPECT_EQ(dosfile::guardedSeek(*stream, 7), 0);
  EXPECT_EQ(dosfile::guardedRead(*stream, bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "sec");
  EXPECT_EQ(dosfile::guardedSeek(*stream, -1), 0);
  EXPECT_EQ(stream->tell(), 13) << "-1 is the end of the file";
  EXPECT_EQ(dosfile::guardedRead(*stream, bytes, 1), -11);
  EXPECT_TRUE(boxes.empty()) << "the end of the file shows no message";

  pushKeys({esc});
  // Of the negative offsets tried, -1 is the special value for the end and -5 is an error with a
  // box.
  EXPECT_EQ(dosfile::guardedSeek(*stream, -5), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_inval"});
  EXPECT_EQ(dosfile::guardedClose(stream), 0);
}

TEST_F(FileOpsTest, FailedReadsAndWritesShowTheirMessage) {
  kftest::writeHostFile(hostC() / "TEXT.DAT", "line\r\n");
  // Far larger than the stream's block, so the write reaches the disk during the call itself,
  // while the three-byte writes below stay in the buffer.
  const std::string big(40000, 'w');
  struct Case {
    const char* name;
    int flags;
    std::function<void(FileOpsTest&)> fault;
    std::function<FileStatus(StreamPtr&)> run;
    const char* box;
  };
  // The same DOS error 31 gives err_inval for a block read but err_rderr for a line read. A seek
  // likewise shows err_wrerr when it was the pending write that failed, and err_inval when the
  // seek itself was refused.
  const Case cases[] = {
      {"read error", flags::read, [](FileOpsTest& t) { t.injectDosError("read", 31); },
       [](StreamPtr& s) {
         char b[8];
         return dosfile::guardedRead(*s, b, 8);
       },
       "err_inval"},
      {"line read error", flags::read | flags::text, [](FileOpsTest& t) { t.injectDosError("read", 31); },
       [](StreamPtr& s) {
         char b[8];
         return dosfile::guardedReadLine(*s, b, 8);
       },
       "err_rderr"},
      {"disk full while writing", flags::write, [](FileOpsTest& t) { t.injectDiskFull(100); },
       [&big](StreamPtr& s) { return dosfile::guardedWrite(*s, big.data(), int(big.size())); }, "err_wrerr"},
      {"disk full at the close", flags::write, [](FileOpsTest& t) { t.injectDiskFull(1); },
       [](StreamPtr& s) {
         // The write reports all 3 bytes although the disk has room for 1, because they have only
         // reached the buffer; the failure belongs to the close.
         EXPECT_EQ(dosfile::guardedWrite(*s, "abc", 3), 3);
         return dosfile::guardedClose(s);
       },
       "err_wrerr"},
      // Written bytes wait in the buffer; the call that sends them out reports the write that failed.
      {"disk full when a seek sends the writes out", flags::write,
       [](FileOpsTest& t) { t.injectDiskFull(1); },
       [](StreamPtr& s) {
         EXPECT_EQ(dosfile::guardedWrite(*s, "abc", 3), 3);
         return dosfile::guardedSeek(*s, 0);
       },
       "err_wrerr"},
      {"a write refused when a read sends it out", flags::read | flags::update,
       [](FileOpsTest& t) { t.injectDosError("write", 5); },
       [](StreamPtr& s) {
         char b[8];
         EXPECT_EQ(dosfile::guardedWrite(*s, "abc", 3), 3);
         return dosfile::guardedRead(*s, b, 8);
       },
       "err_wrerr"},
      {"a seek refused with nothing to write", flags::read,
       [](FileOpsTest& t) { t.injectDosError("seek", 5); },
       [](StreamPtr& s) { return dosfile::guardedSeek(*s, 2); }, "err_inval"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    dos().clearFaults();
    StreamPtr stream;
    // The conditional binds more loosely than &, so the write flag picks the file. The update case
    // has no write flag and therefore opens the existing TEXT.DAT.
    ASSERT_EQ(dosfile::guardedOpen(c.flags & flags::write ? "C:\\OUT.DAT" : "C:\\TEXT.DAT", c.flags, stream),
              0);
    c.fault(*this);
    pushKeys({esc});
    EXPECT_EQ(c.run(stream), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    // Several cases leave their stream open, so it is let go here before the next round; the count
    // after the loop relies on it.
    stream.reset();
  }
  EXPECT_EQ(dos().openFileCount(), 0);
}

// "" when equal; otherwise the sizes and where the texts part, so a failure stays readable.
std::string difference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  // Passing both ends stops the comparison at the shorter text. For "abc" against "abcd" the place
  // is 3, and substr at exactly the size gives an empty string instead of throwing.
  const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at " + std::to_string(at) + ": \"" + got.substr(at, 16) + "\" where \"" +
         expected.substr(at, 16) + "\" was expected";
}

// The stream reads and writes the disk in blocks, so a device error can stop a transfer after part of
// it went through the stream's buffer. The retry must give exactly what an undisturbed transfer gives:
// no bytes lost from a read, none written twice.
TEST_F(FileOpsTest, ARetriedTransferIsNeitherShortNorDoubled) {
  std::string content;
  // The running number makes the lines differ, so a lost or repeated block cannot go unnoticed.
  for (int i = 0; content.size() < 12000; ++i) content += "line " + std::to_string(i) + "\r\n";
  kftest::writeHostFile(hostC() / "IN.DAT", content);
  const std::string longLine = std::string(4200, 'x') + "\r\nnext\r\n";
  kftest::writeHostFile(hostC() / "LONG.DAT", longLine);

  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "text" : "binary");
    const int mode = text ? flags::text : 0;
    // Gives what a stream in this mode should deliver. Dropping each CR is enough for text, since
    // in these files a CR occurs only in front of a line feed.
    auto asRead = [text](std::string bytes) {
      if (text) bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
      return bytes;
    };

    // A read that runs past the stream's first block of 4096 bytes.
    StreamPtr in;
    ASSERT_EQ(dosfile::guardedOpen("C:\\IN.DAT", flags::read | mode, in), 0);
    std::string got(8090, '\0');
    // In binary mode this leaves 6 bytes of the first 4096-byte block in the buffer. The next read
    // takes those 6, then meets the device error while fetching more, and the retry must neither
    // lose nor repeat them.
    ASSERT_EQ(dosfile::guardedRead(*in, got.data(), 4090), 4090);
    injectDeviceError("read", 2);
    pushKeys({enter});
    ASSERT_EQ(dosfile::guardedRead(*in, got.data() + 4090, 4000), 4000);
    EXPECT_EQ(difference(got, asRead(content).substr(0, 8090)), "");
    EXPECT_EQ(dosfile::guardedClose(in), 0);

    // A line longer than the block.
    ASSERT_EQ(dosfile::guardedOpen("C:\\LONG.DAT", flags::read | mode, in), 0);
    // The 1 lets the first block through, so the error strikes with 4096 bytes of the line already
    // taken in.
    injectDeviceError("read", 2, 1);
    pushKeys({enter});
    std::vector<char> line(5000);
    ASSERT_EQ(dosfile::guardedReadLine(*in, line.data(), int(line.size())), 0);
    // The line is 4200 characters plus CR and LF, 4202 bytes in binary and 4201 in text; the
    // buffer of 5000 has room for it and the terminator.
    EXPECT_EQ(difference(line.data(), asRead(longLine.substr(0, 4202))), "");
    EXPECT_EQ(dosfile::guardedClose(in), 0);

    // A write that fills the block and goes on.
    StreamPtr out;
    ASSERT_EQ(dosfile::guardedOpen("C:\\OUT.DAT", flags::write | mode, out), 0);
    const std::string first(4000, 'a');
    // These are 11 + 189 = 200 bytes. After the first 4000 the block has room for 96, so the error
    // comes when part of this text is already in the buffer, and a careless retry would write that
    // part twice.
    const std::string second = "0123456789\n" + std::string(189, 'b');
    ASSERT_EQ(dosfile::guardedWrite(*out, first.data(), int(first.size())), int(first.size()));
    injectDeviceError("write", 2);
    pushKeys({enter});
    ASSERT_EQ(dosfile::guardedWrite(*out, second.data(), int(second.size())), int(second.size()));
    EXPECT_EQ(dosfile::guardedClose(out), 0);
    std::string written = first + second;
    // The line feed is the eleventh byte of the second text, at offset 4000 + 10 = 4010, and the
    // CR goes in front of it.
    if (text) written.insert(4010, "\r");
    EXPECT_EQ(difference(kftest::readHostFile(hostC() / "OUT.DAT"), written), "");
  }
  // Three interrupted transfers in each of two modes make six boxes, so each fault was met exactly
  // once.
  EXPECT_EQ(boxes, std::vector<std::string>(6, "err_dnrdy"));
}

TEST_F(FileOpsTest, FileSizeOfFilesOnly) {
  kftest::writeHostFile(hostC() / "SIZED.DAT", std::string(1234, 's'));
  kftest::writeHostFile(hostC() / "EMPTY.DAT", "");
  fs::create_directory(hostC() / "SUB.DAT");
  EXPECT_EQ(dosfile::guardedFileSize("C:\\SIZED.DAT"), 1234);
  // An empty file gives 0 without a box, so a caller can tell it from the -1 of a failure.
  EXPECT_EQ(dosfile::guardedFileSize("C:\\EMPTY.DAT"), 0);
  EXPECT_TRUE(boxes.empty());

  // Without the directory attribute a directory is treated just like a missing file.
  for (const char* path : {"C:\\MISSING.DAT", "C:\\SUB.DAT"}) {
    SCOPED_TRACE(path);
    boxes.clear();
    pushKeys({esc});
    EXPECT_EQ(dosfile::guardedFileSize(path), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{"err_inval"});
  }
  EXPECT_EQ(dosfile::fileSizeByName("C:\\SUB.DAT", platform::fileAttributes::directory), 0)
      << "directories match when asked for";
}

}  // namespace
}  // namespace dosfile_test
