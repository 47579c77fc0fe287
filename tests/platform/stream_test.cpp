/*
 * Checks Stream, a buffered layer over the DOS file calls: line end translation, modes, seeking,
 * the number of DOS calls a transfer costs and what is left after one fails. Tests work through
 * the fixture's dos() and compare the outcome with the file's bytes from readFile(). Small writes
 * may wait in the buffer until a flush, seek or close, so a failure can show up later than the
 * write that caused it. operationCount() serves both to count calls and to aim injectFault() at
 * the next one.
 */
#include "platform/dos/stream.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/dos_test_fixture.h"

namespace dostest {
namespace {

using platform::SeekOrigin;
using platform::Stream;
namespace dosErrors = platform::dosErrors;

class Streams : public DosTest {
 protected:
  std::unique_ptr<Stream> open(std::string_view path, std::string_view mode) {
    std::uint16_t error = 0;
    std::unique_ptr<Stream> stream = Stream::open(dos(), path, mode, error);
    EXPECT_TRUE(stream) << path << " " << mode << ": error " << error;
    return stream;
  }
  // Gives 0 when the open succeeds; that stream is closed again on return.
  std::uint16_t openError(std::string_view path, std::string_view mode) {
    std::uint16_t error = 0;
    std::unique_ptr<Stream> stream = Stream::open(dos(), path, mode, error);
    return stream ? 0 : error;
  }
  std::string readAll(Stream& stream) {
    std::string out;
    char buffer[7];  // small, so reads cross the runtime's buffer and CR LF pairs at every offset
    while (std::size_t got = stream.read(buffer, sizeof buffer)) out.append(buffer, got);
    return out;
  }
};

TEST_F(Streams, TextModeReadsCrLfAsLfAndStopsAtCtrlZ) {
  // In the last case the CR is byte 4096 and its LF byte 4097, so the two fall on either side of a
  // 4096-byte boundary. A CR with no LF after it is ordinary text and stays.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"lone\rcr\n", "lone\rcr\n"},
      {"end\r", "end\r"},
      {"stop\x1Ahere", "stop"},
      {"\r\n\r\n\x1A", "\n\n"},
      {std::string(4095, 'x') + "\r\n" + "y", std::string(4095, 'x') + "\ny"},  // the pair across a refill
  };
  for (const Case& c : cases) {
    // The loop variable hides the fixture's c(), hence this->.
    writeFile(this->c() / "T.TXT", c.bytes);
    std::unique_ptr<Stream> text = open("T.TXT", "r");
    EXPECT_EQ(readAll(*text), c.text) << c.bytes.substr(0, 20);
    EXPECT_TRUE(text->atEnd());
    std::unique_ptr<Stream> binary = open("T.TXT", "rb");
    EXPECT_EQ(readAll(*binary), c.bytes);
  }
}

TEST_F(Streams, TextModeWritesLfAsCrLf) {
  std::unique_ptr<Stream> text = open("OUT.TXT", "w");
  // The result counts the caller's 4 bytes, not the 6 that reach the disk once each LF has gained
  // a CR; tell() shows the 6.
  EXPECT_EQ(text->write("a\nb\n", 4), 4u);
  EXPECT_EQ(text->tell(), 6);  // positions are byte positions on the disk
  EXPECT_EQ(text->close(), 0);
  EXPECT_EQ(readFile(c() / "OUT.TXT"), "a\r\nb\r\n");

  std::unique_ptr<Stream> binary = open("OUT.BIN", "wb");
  EXPECT_EQ(binary->write("a\nb\n", 4), 4u);
  EXPECT_EQ(binary->close(), 0);
  EXPECT_EQ(readFile(c() / "OUT.BIN"), "a\nb\n");
}

TEST_F(Streams, ReadLineStopsAfterTheNewlineOrWhenTheBufferIsFull) {
  writeFile(c() / "L.TXT", "first\r\nsecond line\r\nlast");
  std::unique_ptr<Stream> s = open("L.TXT", "rt");
  // Room for 7 characters and the terminator: "second line" is cut after "second ", and the next
  // call carries on with "line" instead of skipping the rest.
  char line[8];
  ASSERT_TRUE(s->readLine(line, sizeof line));
  EXPECT_STREQ(line, "first\n");
  ASSERT_TRUE(s->readLine(line, sizeof line));
  EXPECT_STREQ(line, "second ");
  ASSERT_TRUE(s->readLine(line, sizeof line));
  EXPECT_STREQ(line, "line\n");
  ASSERT_TRUE(s->readLine(line, sizeof line));
  EXPECT_STREQ(line, "last");
  EXPECT_FALSE(s->readLine(line, sizeof line));
  EXPECT_TRUE(s->atEnd());
}

TEST_F(Streams, ModesOpenCreateTruncateAndAppend) {
  writeFile(c() / "F.TXT", "old");
  EXPECT_EQ(openError("NONE.TXT", "r"), dosErrors::fileNotFound);
  EXPECT_EQ(openError("NODIR\\X.TXT", "w"), dosErrors::pathNotFound);
  EXPECT_EQ(openError("F.TXT", "x"), dosErrors::invalidAccessCode);
  EXPECT_EQ(openError("F.TXT", "rw"), dosErrors::invalidAccessCode);
  makeReadOnly(c() / "F.TXT");
  EXPECT_EQ(openError("F.TXT", "r+"), dosErrors::accessDenied);
  ::chmod((c() / "F.TXT").c_str(), 0644);

  std::unique_ptr<Stream> a = open("F.TXT", "ab");
  a->write("+1", 2);
  a->close();
  std::unique_ptr<Stream> created = open("NEW.TXT", "a");
  created->write("n", 1);
  created->close();
  EXPECT_EQ(readFile(c() / "F.TXT"), "old+1");
  EXPECT_EQ(readFile(c() / "NEW.TXT"), "n");

  // "a+" reads anywhere but writes at the end.
  std::unique_ptr<Stream> ap = open("F.TXT", "a+b");
  ASSERT_EQ(ap->seek(0, SeekOrigin::start), 0);
  char c2[2];
  EXPECT_EQ(ap->read(c2, 2), 2u);
  // The read left the position at 2, yet the "!" has to land after "old+1".
  EXPECT_EQ(ap->write("!", 1), 1u);
  ap->close();
  EXPECT_EQ(readFile(c() / "F.TXT"), "old+1!");

  std::unique_ptr<Stream> w = open("F.TXT", "w+b");
  // The file is emptied by the open itself, before anything is written.
  EXPECT_EQ(readFile(c() / "F.TXT"), "");
  w->write("abc", 3);
  // The seek has to get the pending "abc" out of the way of reading, or the read below would not
  // find the b.
  ASSERT_EQ(w->seek(1, SeekOrigin::start), 0);
  char b = 0;
  EXPECT_EQ(w->read(&b, 1), 1u);
  EXPECT_EQ(b, 'b');

  std::unique_ptr<Stream> r = open("NEW.TXT", "r");
  EXPECT_EQ(r->write("x", 1), 0u);
  EXPECT_TRUE(r->failed());
  EXPECT_EQ(r->lastError(), dosErrors::accessDenied);
}

TEST_F(Streams, SeekAndTellWorkWithReadAheadAndPendingWrites) {
  std::string bytes;
  // Each byte tells its place modulo 26, so a read from a wrong offset is likely to show: offset
  // 5000 holds the letter 8 places after a.
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>('a' + i % 26);
  writeFile(c() / "S.BIN", bytes);
  std::unique_ptr<Stream> s = open("S.BIN", "r+b");
  char buffer[10];
  ASSERT_EQ(s->read(buffer, 10), 10u);
  EXPECT_EQ(s->tell(), 10);
  ASSERT_EQ(s->seek(5000, SeekOrigin::start), 0);
  ASSERT_EQ(s->read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], bytes[5000]);
  // Counted from where the caller stands, 5001 - 2 = 4999; counted from the file handle, which the
  // read-ahead has moved on, it would end up elsewhere.
  ASSERT_EQ(s->seek(-2, SeekOrigin::current), 0);
  EXPECT_EQ(s->tell(), 4999);
  // Writing after reading goes where the caller stands, not where the read-ahead left the handle.
  ASSERT_EQ(s->write("XY", 2), 2u);
  EXPECT_EQ(s->tell(), 5001);
  ASSERT_EQ(s->seek(-1, SeekOrigin::end), 0);
  ASSERT_EQ(s->read(buffer, 5), 1u);
  EXPECT_TRUE(s->atEnd());
  // A seek also clears the end-of-file state that the short read has just set.
  ASSERT_EQ(s->seek(0, SeekOrigin::start), 0);
  EXPECT_FALSE(s->atEnd());
  EXPECT_EQ(s->seek(-1, SeekOrigin::start), -1);
  EXPECT_EQ(s->close(), 0);
  std::string after = readFile(c() / "S.BIN");
  EXPECT_EQ(after.substr(4999, 2), "XY");
  EXPECT_EQ(after.size(), bytes.size());
}

TEST_F(Streams, LargeBinaryTransfersGoStraightThroughInOneDosCall) {
  std::string big(100000, 'q');
  std::unique_ptr<Stream> out = open("BIG.BIN", "wb");
  out->write("hd", 2);
  unsigned writesBefore = dos().operationCount("write");
  EXPECT_EQ(out->write(big.data(), big.size()), big.size());
  // The order matters as much as the count: if the large block overtook the buffered "hd", the
  // file would begin with q.
  EXPECT_EQ(dos().operationCount("write") - writesBefore, 2u);  // the 2 buffered bytes, then the rest
  ASSERT_EQ(out->close(), 0);
  std::unique_ptr<Stream> in = open("BIG.BIN", "rb");
  std::string back(big.size() + 2, '\0');
  unsigned readsBefore = dos().operationCount("read");
  EXPECT_EQ(in->read(back.data(), 16384), 16384u);
  EXPECT_EQ(dos().operationCount("read") - readsBefore, 1u);
  EXPECT_EQ(in->read(back.data() + 16384, back.size()), back.size() - 16384);
  EXPECT_EQ(back.substr(0, 3), "hdq");
}

// A host font file is written and copied in 4096-byte blocks, a drawing read in pieces of a few bytes.
TEST_F(Streams, SmallTransfersInSequenceShareDosCalls) {
  std::string block(4096, '\0');
  std::string sent;
  std::unique_ptr<Stream> out = open("SMALL.BIN", "wb");
  const unsigned writesBefore = dos().operationCount("write");
  for (int i = 0; i < 64; ++i) {
    // A different letter for neighbouring blocks, so a lost, doubled or swapped one shows in the
    // comparison.
    std::fill(block.begin(), block.end(), static_cast<char>('A' + i % 26));
    ASSERT_EQ(out->write(block.data(), block.size()), block.size());
    sent += block;
  }
  ASSERT_EQ(out->close(), 0);
  // Measured after close(), so the last flush is included: 262144 bytes in calls of at least a
  // full buffer on average.
  EXPECT_LE(dos().operationCount("write") - writesBefore, 64u * 4096 / platform::streamBufferSize);
  ASSERT_EQ(readFile(c() / "SMALL.BIN"), sent);

  std::unique_ptr<Stream> in = open("SMALL.BIN", "rb");
  const unsigned readsBefore = dos().operationCount("read");
  char few[7];
  std::string back;
  // Ten reads of 7 bytes take 70 in all, which a single refill covers.
  for (int i = 0; i < 10; ++i) back.append(few, in->read(few, sizeof few));
  EXPECT_EQ(dos().operationCount("read") - readsBefore, 1u);
  while (std::size_t got = in->read(block.data(), block.size())) back.append(block.data(), got);
  EXPECT_EQ(back, sent);
  EXPECT_LE(dos().operationCount("read") - readsBefore, 16u);  // not one for each of the 64 blocks
}

TEST_F(Streams, ADiskFullWriteComesBackShortAndCloseReportsIt) {
  std::unique_ptr<Stream> big = open("FULL.BIN", "wb");
  // The first write call lets 100 bytes through and then finds the disk full, so the caller must
  // see 100, not an error in place of a count.
  dos().injectFault({"write", 1, false, 100, true});
  std::string data(platform::streamDirectTransfer + 20000, 'z');  // large: straight out
  EXPECT_EQ(big->write(data.data(), data.size()), 100u);
  EXPECT_TRUE(big->failed());
  big->close();

  std::unique_ptr<Stream> small = open("FULL.TXT", "w");
  EXPECT_EQ(small->write("abc", 3), 3u);  // buffered: the disk is not asked yet
  // Aims at the next write call, which is the one close() makes. With "abc" already reported as
  // written, the result of close() is the only sign that just the "a" arrived.
  dos().injectFault({"write", dos().operationCount("write") + 1, false, 1, true});
  EXPECT_EQ(small->close(), -1);
  EXPECT_EQ(readFile(c() / "FULL.TXT"), "a");
}

TEST_F(Streams, ADeviceErrorUnwindsThroughAndTheStreamCanBeClosedAfterwards) {
  throwOnDeviceError();
  std::unique_ptr<Stream> s = open("D.TXT", "w");
  s->write("data", 4);
  // The four bytes are still in the buffer, so the flush makes the next write call and runs into
  // the fault. They must stay there when the exception passes through, or the close() below would
  // have nothing to write.
  dos().injectFault({"write", dos().operationCount("write") + 1, true, 10, false});
  EXPECT_THROW(s->flush(), DeviceErrorThrown);
  EXPECT_TRUE(s->isOpen());
  EXPECT_EQ(s->close(), 0);  // the retry writes what was kept back
  EXPECT_EQ(readFile(c() / "D.TXT"), "data");

  // Destroying an open stream never throws, even with the unwinding handler installed.
  std::unique_ptr<Stream> t = open("E.TXT", "w");
  t->write("x", 1);
  dos().injectFault({"write", dos().operationCount("write") + 1, true, 10, false});
  // The destructor still has a byte to write, and that write fails. An exception leaving a
  // destructor would end the program, so the handler must not throw while it runs, and the file
  // has to be closed all the same.
  t.reset();
  EXPECT_EQ(dos().openFileCount(), 0);
  EXPECT_TRUE(dos().criticalErrorHandler());  // and the handler is back in place
}

// The guarded wrappers run a call again after the user fixes the disk, so a call that a device error
// unwinds from must leave the stream as it was: nothing taken twice, nothing skipped, nothing doubled.
// Each loop below makes the next DOS call of the stream fail until a call actually unwinds, then runs
// that call again.
TEST_F(Streams, ACallUnwoundByADeviceErrorCanSimplyBeRunAgain) {
  throwOnDeviceError();
  // Makes the next DOS call of this kind fail, runs the call and tells whether it unwound. False
  // means that the call finished from the buffer alone, so its result counts and the caller keeps
  // it.
  auto unwinds = [&](const char* kind, const std::function<void()>& call) {
    dos().injectFault({kind, dos().operationCount(kind) + 1, true, 2, false});
    bool unwound = false;
    try {
      call();
    } catch (const DeviceErrorThrown&) {
      unwound = true;
    }
    // A call served from the buffer leaves its fault unused; it must not hit the plain calls that
    // follow.
    dos().clearFaults();
    return unwound;
  };
  std::string content;
  // Numbered rows differ from one another, so a piece taken twice or skipped cannot pass for its
  // neighbour.
  for (int i = 0; content.size() < 20000; ++i) content += "row " + std::to_string(i) + "\r\n";
  writeFile(c() / "IN.TXT", content);

  for (const char* mode : {"rb", "rt"}) {
    SCOPED_TRACE(mode);
    std::string expected = content;
    if (mode[1] == 't') expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    std::unique_ptr<Stream> in = open("IN.TXT", mode);
    std::string got;
    char chunk[1000];
    std::size_t n = 0;
    while (!unwinds("read", [&] { n = in->read(chunk, sizeof chunk); })) got.append(chunk, n);
    // The same read again, now without a fault. It has to deliver what the unwound one would have,
    // including bytes that one had already taken from the buffer.
    got.append(chunk, in->read(chunk, sizeof chunk));
    char line[64];
    while (!unwinds("read", [&] { ASSERT_TRUE(in->readLine(line, sizeof line)); })) got += line;
    ASSERT_TRUE(in->readLine(line, sizeof line));
    got += line;
    ASSERT_GT(got.size(), 3000u);  // past the first refill
    EXPECT_EQ(got, expected.substr(0, got.size()));
    if (mode[1] == 'b') {
      const std::int32_t here = in->tell();
      // Had the failed seek moved the position already, running it again would end at here - 20.
      EXPECT_TRUE(unwinds("seek", [&] { in->seek(-10, SeekOrigin::current); }));
      ASSERT_EQ(in->seek(-10, SeekOrigin::current), 0);
      EXPECT_EQ(in->tell(), here - 10);
    }
  }

  for (const char* mode : {"wb", "wt"}) {
    SCOPED_TRACE(mode);
    std::unique_ptr<Stream> out = open("OUT.TXT", mode);
    std::string sent;
    const std::string small = "some text\n";
    const std::string medium(10000, 'm');
    const std::string big(platform::streamDirectTransfer + 10000, 'c');  // goes straight out
    for (const std::string* piece : {&small, &medium, &big}) {
      // An unwound write is not added to sent, because the repeat below writes the same piece and
      // adds it once. If the stream had kept part of the first attempt, the file would hold that
      // part twice.
      while (!unwinds("write", [&] { ASSERT_EQ(out->write(piece->data(), piece->size()), piece->size()); })) {
        sent += *piece;
      }
      ASSERT_EQ(out->write(piece->data(), piece->size()), piece->size());
      sent += *piece;
    }
    ASSERT_EQ(out->close(), 0);
    std::string written = readFile(c() / "OUT.TXT");
    // None of the pieces contains a CR, so those in the file are the ones text mode added.
    if (mode[1] == 't') written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
    EXPECT_EQ(written, sent);
  }
}

}  // namespace
}  // namespace dostest
