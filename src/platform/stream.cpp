#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t bufferSize = 4096;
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

}  // namespace

// The buffer holds either bytes read ahead of the caller ([pos, end)) or bytes waiting to be written
// ([0, end)), never both. `filePos` is where the DOS handle stands.
struct Stream::Impl {
  bool text = true;
  bool readable = false;
  bool writable = false;
  bool append = false;
  enum class Use { idle, reading, writing } use = Use::idle;
  std::vector<char> buffer = std::vector<char>(bufferSize);
  std::size_t pos = 0;
  std::size_t end = 0;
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
  if (impl->append) {
    std::uint32_t position = 0;
    if (DosResult r = dos.seek(handle, 0, SeekOrigin::end, position); !r.ok()) {
      CriticalErrorHandler saved = dos.setCriticalErrorHandler(nullptr);
      dos.close(handle);
      dos.setCriticalErrorHandler(std::move(saved));
      openError = r.error;
      return nullptr;
    }
    impl->filePos = position;
  }
  return std::unique_ptr<Stream>(new Stream(dos, handle, std::move(impl)));
}

// ---- reading ----

namespace {

// Refills the read buffer, keeping the bytes not yet taken; false at the end of the file or on error.
bool refill(Dos& dos, FileHandle handle, Stream::Impl& s, DosResult& result) {
  if (s.pos > 0) {
    std::memmove(s.buffer.data(), s.buffer.data() + s.pos, s.end - s.pos);
    s.end -= s.pos;
    s.pos = 0;
  }
  std::size_t got = 0;
  result = dos.read(handle, s.buffer.data() + s.end, s.buffer.size() - s.end, got);
  if (!result.ok()) return false;
  s.end += got;
  s.filePos += static_cast<std::uint32_t>(got);
  return got > 0;
}

}  // namespace

// Makes the buffer ready for reading: pending writes go out first.
static bool startReading(Stream& stream, Stream::Impl& s) {
  if (s.use == Stream::Impl::Use::writing && stream.flush() != 0) return false;
  s.use = Stream::Impl::Use::reading;
  return true;
}

namespace {

// Binary: bytes as they are; a large read goes straight into the caller's memory.
std::size_t readBinary(Dos& dos, FileHandle handle, Stream::Impl& s, char* out, std::size_t count,
                       DosResult& result) {
  std::size_t done = 0;
  while (done < count) {
    if (s.pos == s.end) {
      std::size_t remaining = count - done;
      if (remaining >= s.buffer.size()) {
        std::size_t got = 0;
        result = dos.read(handle, out + done, remaining, got);
        s.filePos += static_cast<std::uint32_t>(got);
        return done + got;
      }
      if (!refill(dos, handle, s, result)) break;
    }
    std::size_t take = std::min(count - done, s.end - s.pos);
    std::memcpy(out + done, s.buffer.data() + s.pos, take);
    s.pos += take;
    done += take;
  }
  return done;
}

// Text: CR LF reads as LF, and Ctrl-Z ends the file (the position stays at it).
std::size_t readText(Dos& dos, FileHandle handle, Stream::Impl& s, char* out, std::size_t count,
                     DosResult& result, bool& ctrlZSeen) {
  std::size_t done = 0;
  while (done < count) {
    if (s.pos == s.end && !refill(dos, handle, s, result)) break;
    char c = s.buffer[s.pos];
    if (c == ctrlZ) {
      ctrlZSeen = true;
      break;
    }
    if (c == '\r') {
      if (s.pos + 1 == s.end && !refill(dos, handle, s, result) && !result.ok()) break;
      if (s.pos + 1 < s.end && s.buffer[s.pos + 1] == '\n') ++s.pos;
      c = s.buffer[s.pos];
    }
    out[done++] = c;
    ++s.pos;
  }
  return done;
}

}  // namespace

std::size_t Stream::read(void* buffer, std::size_t count) {
  Impl& s = *impl_;
  if (!open_ || !s.readable) {
    error_ = true;
    lastError_ = dosErrors::accessDenied;
    return 0;
  }
  if (!startReading(*this, s)) return 0;
  DosResult result;
  bool ctrlZSeen = false;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = s.text ? readText(dos_, handle_, s, out, count, result, ctrlZSeen)
                            : readBinary(dos_, handle_, s, out, count, result);
  if (!result.ok()) {
    error_ = true;
    lastError_ = result.error;
  } else if (done < count || ctrlZSeen) {
    eof_ = true;
  }
  return done;
}

bool Stream::readLine(char* buffer, std::size_t size) {
  if (size == 0) return false;
  std::size_t done = 0;
  while (done + 1 < size) {
    char c = 0;
    if (read(&c, 1) != 1) break;
    buffer[done++] = c;
    if (c == '\n') break;
  }
  buffer[done] = '\0';
  return done > 0 || size == 1;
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
      if (DosResult r = dos_.seek(handle_, static_cast<std::int32_t>(logical), SeekOrigin::start, position);
          !r.ok()) {
        error_ = true;
        lastError_ = r.error;
        return -1;
      }
      s.filePos = position;
    }
    s.pos = s.end = 0;
    s.use = Impl::Use::idle;
    return 0;
  }
  if (s.use != Impl::Use::writing || s.end == 0) return 0;
  if (s.append) {
    std::uint32_t position = 0;
    if (DosResult r = dos_.seek(handle_, 0, SeekOrigin::end, position); !r.ok()) {
      error_ = true;
      lastError_ = r.error;
      return -1;
    }
    s.filePos = position;
  }
  std::size_t written = 0;
  DosResult r = dos_.write(handle_, s.buffer.data(), s.end, written);
  s.filePos += static_cast<std::uint32_t>(written);
  // Keep what did not go out, so a retry after a device error writes it.
  std::memmove(s.buffer.data(), s.buffer.data() + written, s.end - written);
  s.end -= written;
  if (!r.ok() || s.end > 0) {
    error_ = true;
    lastError_ = r.error;  // 0 when the disk is full
    return -1;
  }
  s.use = Impl::Use::idle;
  return 0;
}

std::size_t Stream::write(const void* buffer, std::size_t count) {
  Impl& s = *impl_;
  if (!open_ || !s.writable) {
    error_ = true;
    lastError_ = dosErrors::accessDenied;
    return 0;
  }
  if (s.use == Impl::Use::reading && flush() != 0) return 0;
  s.use = Impl::Use::writing;
  const auto* in = static_cast<const char*>(buffer);
  if (!s.text && count >= s.buffer.size()) {
    // Large binary writes go straight out, after what is already waiting.
    if (flush() != 0) return 0;
    if (s.append) {
      std::uint32_t position = 0;
      if (DosResult r = dos_.seek(handle_, 0, SeekOrigin::end, position); !r.ok()) {
        error_ = true;
        lastError_ = r.error;
        return 0;
      }
      s.filePos = position;
    }
    std::size_t written = 0;
    DosResult r = dos_.write(handle_, in, count, written);
    s.filePos += static_cast<std::uint32_t>(written);
    if (!r.ok() || written < count) {
      error_ = true;
      lastError_ = r.error;
    }
    return written;
  }
  std::size_t done = 0;
  for (; done < count; ++done) {
    bool newline = s.text && in[done] == '\n';
    if (s.end + (newline ? 2 : 1) > s.buffer.size()) {
      s.use = Impl::Use::writing;
      if (flush() != 0) return done;
      s.use = Impl::Use::writing;
    }
    if (newline) s.buffer[s.end++] = '\r';
    s.buffer[s.end++] = in[done];
  }
  return done;
}

// ---- positioning and closing ----

int Stream::seek(std::int32_t offset, SeekOrigin origin) {
  Impl& s = *impl_;
  if (!open_) return -1;
  if (origin == SeekOrigin::current) {
    offset += tell();
    origin = SeekOrigin::start;
  }
  // Pending writes go out; read-ahead is simply dropped, since the handle moves anyway.
  if (s.use == Impl::Use::writing && flush() != 0) return -1;
  s.pos = s.end = 0;
  s.use = Impl::Use::idle;
  std::uint32_t position = 0;
  DosResult r = dos_.seek(handle_, offset, origin, position);
  if (!r.ok()) {
    error_ = true;
    lastError_ = r.error;
    return -1;
  }
  s.filePos = position;
  eof_ = false;
  return 0;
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
