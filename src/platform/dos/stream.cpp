#include "platform/dos/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t bufferSize = streamBufferSize;
// What a read fills after an open or a seek: small reads at scattered places read little. Each further
// refill in sequence reads twice as far ahead, up to the whole buffer.
constexpr std::size_t firstFill = 4096;
constexpr char ctrlZ = 0x1A;

struct ModeText {
  char kind = 0;  // 'r', 'w' or 'a'
  bool update = false;
  bool text = true;
};

bool parseMode(std::string_view mode, ModeText& parsed) {
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  parsed.kind = mode[0];
  bool seenType = false;
  for (char c : mode.substr(1)) {
    if (c == '+' && !parsed.update) {
      parsed.update = true;
    } else if ((c == 't' || c == 'b') && !seenType) {
      parsed.text = c == 't';
      seenType = true;
    } else {
      return false;
    }
  }
  return true;
}

// The stream's memory, not cleared first: every byte is written before it is read.
class ByteBuffer {
 public:
  char* data() { return bytes_.get(); }
  char operator[](std::size_t at) const { return bytes_[at]; }
  std::size_t size() const { return size_; }
  void resize(std::size_t size) {
    std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(bigger.get(), bytes_.get(), std::min(size, size_));
    bytes_ = std::move(bigger);
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(bufferSize);
  std::size_t size_ = bufferSize;
};

}  // namespace

// The buffer holds either bytes read ahead of the caller ([pos, end)) or bytes waiting to be written
// ([0, end)), never both. `filePos` is where the DOS handle stands.
struct Stream::Impl {
  bool text = true;
  bool readable = false;
  bool writable = false;
  bool append = false;
  enum class Use { idle, reading, writing } use = Use::idle;
  ByteBuffer buffer;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::size_t fill = firstFill;
  std::uint32_t filePos = 0;
};

Stream::Stream(Dos& dos, FileHandle handle, std::unique_ptr<Impl> impl)
    : dos_(dos), handle_(handle), impl_(std::move(impl)) {}

Stream::~Stream() {
  if (!open_) return;
  // A destructor must not throw: with no handler installed, a device error just makes the call fail.
  CriticalErrorHandler saved = dos_.setCriticalErrorHandler(nullptr);
  close();
  dos_.setCriticalErrorHandler(std::move(saved));
}

std::unique_ptr<Stream> Stream::open(Dos& dos, std::string_view path, std::string_view mode,
                                     std::uint16_t& openError) {
  openError = dosErrors::none;
  ModeText parsed;
  if (!parseMode(mode, parsed)) {
    openError = dosErrors::invalidAccessCode;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->text = parsed.text;
  impl->readable = parsed.kind == 'r' || parsed.update;
  impl->writable = parsed.kind != 'r' || parsed.update;
  impl->append = parsed.kind == 'a';
  FileHandle handle = 0;
  DosResult result;
  if (parsed.kind == 'w') {
    result = dos.create(path, 0, handle);
  } else {
    OpenAccess access = parsed.update        ? OpenAccess::readWrite
                        : parsed.kind == 'r' ? OpenAccess::read
                                             : OpenAccess::write;
    result = dos.open(path, access, handle);
    if (parsed.kind == 'a' && result.error == dosErrors::fileNotFound) result = dos.create(path, 0, handle);
  }
  if (!result.ok()) {
    openError = result.error;
    return nullptr;
  }
  // Owned from here on, so that a failure or an unwinding handler in the seek still closes the handle.
  std::unique_ptr<Stream> stream(new Stream(dos, handle, std::move(impl)));
  if (stream->impl_->append) {
    std::uint32_t position = 0;
    if (DosResult r = dos.seek(handle, 0, SeekOrigin::end, position); !r.ok()) {
      openError = r.error;
      return nullptr;
    }
    stream->impl_->filePos = position;
  }
  return stream;
}

// ---- reading ----
//
// Every call is restartable: if the critical-error handler unwinds from a DOS call inside it, the
// stream is as it was before the call, so the guarded wrapper can simply run the call again. Bytes are
// therefore taken from the buffer only once all DOS calls of the call have succeeded.

namespace {

void failWith(bool& error, std::uint16_t& lastError, std::uint16_t code) {
  error = true;
  lastError = code;
}

// Reads more of the file behind what the buffer holds (at least `wanted` bytes if the file has them),
// first dropping the bytes before `pos`, which earlier calls took, and growing the buffer when a
// single call needs more than it holds. False at the end of the file or on an error.
bool readMore(Dos& dos, FileHandle handle, Stream::Impl& s, std::size_t wanted, DosResult& result) {
  if (s.pos > 0) {
    std::memmove(s.buffer.data(), s.buffer.data() + s.pos, s.end - s.pos);
    s.end -= s.pos;
    s.pos = 0;
  }
  if (s.end == s.buffer.size()) s.buffer.resize(s.buffer.size() * 2);
  const std::size_t count = std::min(s.buffer.size() - s.end, std::max(s.fill, wanted));
  std::size_t got = 0;
  result = dos.read(handle, s.buffer.data() + s.end, count, got);
  if (!result.ok()) return false;
  s.end += got;
  s.filePos += static_cast<std::uint32_t>(got);
  s.fill = std::min(s.fill * 2, bufferSize);
  return got > 0;
}

struct Scan {
  std::size_t done = 0;
  bool ctrlZ = false;
};

// Copies up to `count` bytes into `out`, in text mode turning CR LF into LF and stopping at Ctrl-Z,
// and with `line` stopping after a newline.
Scan scanBytes(Dos& dos, FileHandle handle, Stream::Impl& s, char* out, std::size_t count, bool line,
               DosResult& result) {
  Scan scan;
  std::size_t at = s.pos;
  while (scan.done < count) {
    if (at == s.end) {
      std::size_t offset = at - s.pos;
      bool more = readMore(dos, handle, s, 0, result);
      at = s.pos + offset;  // the buffer moved
      if (!more) break;
    }
    char c = s.buffer[at];
    if (s.text && c == ctrlZ) {
      scan.ctrlZ = true;
      break;
    }
    if (s.text && c == '\r') {
      if (at + 1 == s.end) {
        std::size_t offset = at - s.pos;
        bool more = readMore(dos, handle, s, 0, result);
        at = s.pos + offset;
        if (!more && !result.ok()) break;
      }
      if (at + 1 < s.end && s.buffer[at + 1] == '\n') c = s.buffer[++at];
    }
    out[scan.done++] = c;
    ++at;
    if (line && c == '\n') break;
  }
  if (result.ok()) s.pos = at;
  return scan;
}

// A binary read; one that the buffer cannot hold goes straight into the caller's memory.
std::size_t readBinary(Dos& dos, FileHandle handle, Stream::Impl& s, char* out, std::size_t count,
                       DosResult& result) {
  std::size_t buffered = s.end - s.pos;
  if (count <= buffered || count - buffered < streamDirectTransfer) {
    while (buffered < count && readMore(dos, handle, s, count - buffered, result)) buffered = s.end - s.pos;
    if (!result.ok()) return 0;
    const std::size_t done = std::min(count, buffered);
    std::memcpy(out, s.buffer.data() + s.pos, done);
    s.pos += done;
    return done;
  }
  std::memcpy(out, s.buffer.data() + s.pos, buffered);
  std::size_t got = 0;
  result = dos.read(handle, out + buffered, count - buffered, got);
  if (!result.ok()) return 0;
  s.filePos += static_cast<std::uint32_t>(got);
  s.pos = s.end = 0;
  return buffered + got;
}

}  // namespace

// Makes the buffer ready for reading: pending writes go out first.
static bool startReading(Stream& stream, Stream::Impl& s) {
  if (s.use == Stream::Impl::Use::writing && stream.flush() != 0) return false;
  s.use = Stream::Impl::Use::reading;
  return true;
}

std::size_t Stream::read(void* buffer, std::size_t count) {
  Impl& s = *impl_;
  if (!open_ || !s.readable) {
    failWith(error_, lastError_, dosErrors::accessDenied);
    return 0;
  }
  if (!startReading(*this, s)) return 0;
  DosResult result;
  auto* out = static_cast<char*>(buffer);
  Scan scan;
  if (s.text) {
    scan = scanBytes(dos_, handle_, s, out, count, false, result);
  } else {
    scan.done = readBinary(dos_, handle_, s, out, count, result);
  }
  if (!result.ok()) {
    failWith(error_, lastError_, result.error);
    return 0;
  }
  if (scan.done < count || scan.ctrlZ) eof_ = true;
  return scan.done;
}

bool Stream::readLine(char* buffer, std::size_t size) {
  if (size == 0) return false;
  Impl& s = *impl_;
  buffer[0] = '\0';
  if (!open_ || !s.readable) {
    failWith(error_, lastError_, dosErrors::accessDenied);
    return false;
  }
  if (!startReading(*this, s)) return false;
  DosResult result;
  Scan scan = scanBytes(dos_, handle_, s, buffer, size - 1, true, result);
  if (!result.ok()) {
    failWith(error_, lastError_, result.error);
    return false;
  }
  buffer[scan.done] = '\0';
  if (scan.ctrlZ || (scan.done < size - 1 && (scan.done == 0 || buffer[scan.done - 1] != '\n'))) eof_ = true;
  return scan.done > 0 || size == 1;
}

// ---- writing ----

int Stream::flush() {
  Impl& s = *impl_;
  if (!open_) return -1;
  if (s.use == Impl::Use::reading) {
    // Give back what was read ahead, so the handle stands where the caller does.
    if (s.pos != s.end) {
      std::uint32_t position = 0;
      std::uint32_t logical = s.filePos - static_cast<std::uint32_t>(s.end - s.pos);
      DosResult r = dos_.seek(handle_, static_cast<std::int32_t>(logical), SeekOrigin::start, position);
      if (!r.ok()) {
        failWith(error_, lastError_, r.error);
        return -1;
      }
      s.filePos = position;
    }
    s.pos = s.end = 0;
    s.use = Impl::Use::idle;
    return 0;
  }
  if (s.use != Impl::Use::writing || s.end == 0) return 0;
  std::size_t written = 0;
  DosResult r = writeOut(s.buffer.data(), s.end, written);
  // Keep what did not go out, so a retry after a device error writes it.
  std::memmove(s.buffer.data(), s.buffer.data() + written, s.end - written);
  s.end -= written;
  if (!r.ok() || s.end > 0) {
    failWith(error_, lastError_, r.error);  // 0 when the disk is full
    return -1;
  }
  s.use = Impl::Use::idle;
  return 0;
}

// One DOS write at the handle's place, or at the end in append mode.
DosResult Stream::writeOut(const char* bytes, std::size_t count, std::size_t& written) {
  Impl& s = *impl_;
  written = 0;
  if (s.append) {
    std::uint32_t position = 0;
    if (DosResult r = dos_.seek(handle_, 0, SeekOrigin::end, position); !r.ok()) return r;
    s.filePos = position;
  }
  DosResult r = dos_.write(handle_, bytes, count, written);
  s.filePos += static_cast<std::uint32_t>(written);
  return r;
}

namespace {

// The bytes `in` becomes on the disk: LF as CR LF in text mode.
std::size_t translatedSize(const char* in, std::size_t count, bool text) {
  return text ? count + static_cast<std::size_t>(std::count(in, in + count, '\n')) : count;
}

void translate(const char* in, std::size_t count, bool text, char* out) {
  if (!text) {
    std::memcpy(out, in, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (text && in[i] == '\n') *out++ = '\r';
    *out++ = in[i];
  }
}

// How many of the caller's bytes the first `written` disk bytes stand for.
std::size_t callerBytes(const char* in, std::size_t count, bool text, std::size_t written) {
  if (!text) return written;
  std::size_t disk = 0;
  std::size_t i = 0;
  for (; i < count; ++i) {
    disk += in[i] == '\n' ? 2 : 1;
    if (disk > written) break;
  }
  return i;
}

}  // namespace

// At most one DOS write for what was waiting and one for the new bytes, and the new bytes join the
// buffer only when no DOS call is left to make: so the call is restartable, as reads are.
std::size_t Stream::write(const void* buffer, std::size_t count) {
  Impl& s = *impl_;
  if (!open_ || !s.writable) {
    failWith(error_, lastError_, dosErrors::accessDenied);
    return 0;
  }
  if (s.use == Impl::Use::reading && flush() != 0) return 0;
  s.use = Impl::Use::writing;
  const auto* in = static_cast<const char*>(buffer);
  std::size_t size = translatedSize(in, count, s.text);
  const bool direct = size >= streamDirectTransfer;
  if ((direct || s.end + size > s.buffer.size()) && flush() != 0) return 0;
  s.use = Impl::Use::writing;
  if (!direct) {
    translate(in, count, s.text, s.buffer.data() + s.end);
    s.end += size;
    return count;
  }
  std::vector<char> translated;
  const char* bytes = in;
  if (s.text) {
    translated.resize(size);
    translate(in, count, true, translated.data());
    bytes = translated.data();
  }
  std::size_t written = 0;
  DosResult r = writeOut(bytes, size, written);
  if (!r.ok() || written < size) failWith(error_, lastError_, r.error);
  return callerBytes(in, count, s.text, written);
}

// ---- positioning and closing ----

int Stream::seek(std::int32_t offset, SeekOrigin origin) {
  Impl& s = *impl_;
  if (!open_) return -1;
  if (origin == SeekOrigin::current) {
    offset += tell();
    origin = SeekOrigin::start;
  }
  // Pending writes go out; read-ahead is dropped once the handle has moved (until then it still
  // stands where the handle does, so a seek that fails or unwinds can simply be made again).
  if (s.use == Impl::Use::writing && flush() != 0) return -1;
  std::uint32_t position = 0;
  DosResult r = dos_.seek(handle_, offset, origin, position);
  if (!r.ok()) {
    error_ = true;
    lastError_ = r.error;
    return -1;
  }
  s.pos = s.end = 0;
  s.use = Impl::Use::idle;
  s.fill = firstFill;
  s.filePos = position;
  eof_ = false;
  return 0;
}

bool Stream::writesPending() const {
  return impl_->use == Impl::Use::writing && impl_->end > 0;
}

std::int32_t Stream::tell() {
  const Impl& s = *impl_;
  if (!open_) return -1;
  if (s.use == Impl::Use::reading) return static_cast<std::int32_t>(s.filePos - (s.end - s.pos));
  if (s.use == Impl::Use::writing) return static_cast<std::int32_t>(s.filePos + s.end);
  return static_cast<std::int32_t>(s.filePos);
}

int Stream::close() {
  if (!open_) return -1;
  int result = 0;
  if (impl_->use == Impl::Use::writing && flush() != 0) result = -1;
  // If the handler unwinds from here, the stream stays open so the close can be tried again.
  DosResult r = dos_.close(handle_);
  open_ = false;
  if (!r.ok()) {
    error_ = true;
    lastError_ = r.error;
    result = -1;
  }
  return result;
}

}  // namespace platform
