// A DOS that passes every call to the real one and notes what was asked, so a test can see the order of
// the calls and the sizes the file services read in.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.h"

namespace dosfile_test {

// Stands in for the DOS of a machine under test. A recorded method writes its entry before it
// passes the call on, so calls that fail are in the record as well; results and output parameters
// come from the wrapped DOS unchanged. The verify flag, the environment, the critical-error
// handler and the program's end are passed on without an entry, so an expected list of calls must
// leave them out.
class RecordingDos : public platform::Dos {
 public:
  // The wrapped DOS is only referred to and must outlive the recorder.
  explicit RecordingDos(platform::Dos& inner) : inner_(inner) {}

  // The entries are the method names, such as "getAttributes". Nothing clears the list, so a test
  // that looks at one step only has to clear it before that step.
  std::vector<std::string> calls;        // one name per call, in order
  // Holds the size asked for, not the size that came back; entry n belongs to the nth "read" in
  // `calls`.
  std::vector<std::size_t> readCounts;   // the count of every read call
  // As with the reads, a write that comes back short still shows its full requested size here.
  std::vector<std::size_t> writeCounts;  // the count of every write call
  // Entry n belongs to the nth "close" in `calls`.
  std::vector<bool> verifyAtClose;       // the verify flag at every close call

  // The comma operator runs note() first and then yields the wrapped DOS's answer, so one return
  // statement both records and forwards. The methods below use the same form.
  std::uint16_t version() override { return note("version"), inner_.version(); }
  std::uint8_t currentDrive() override { return note("currentDrive"), inner_.currentDrive(); }
  void selectDrive(std::uint8_t drive) override { note("selectDrive"), inner_.selectDrive(drive); }
  // The wrapped DOS fills the caller's `path` directly; nothing is kept of it here.
  platform::DosResult currentDirectory(std::uint8_t drive, std::string& path) override {
    return note("currentDirectory"), inner_.currentDirectory(drive, path);
  }
  platform::DosResult setCurrentDirectory(std::string_view path) override {
    return note("setCurrentDirectory"), inner_.setCurrentDirectory(path);
  }
  platform::DosResult ioctlIsRemote(std::uint8_t drive, bool& remote) override {
    return note("ioctlIsRemote"), inner_.ioctlIsRemote(drive, remote);
  }
  // Only the name is noted, not the path or the access, so two opens of different files look the
  // same in `calls`.
  platform::DosResult open(std::string_view path, platform::OpenAccess access,
                           platform::FileHandle& handle) override {
    return note("open"), inner_.open(path, access, handle);
  }
  platform::DosResult create(std::string_view path, std::uint8_t attributes,
                             platform::FileHandle& handle) override {
    return note("create"), inner_.create(path, attributes, handle);
  }
  platform::DosResult close(platform::FileHandle handle) override {
    // The flag is taken before the close goes through, so it is the one in force for that close.
    // It is asked of the wrapped DOS directly.
    verifyAtClose.push_back(inner_.verify());
    return note("close"), inner_.close(handle);
  }
  platform::DosResult read(platform::FileHandle handle, void* buffer, std::size_t count,
                           std::size_t& done) override {
    // Name and count are both noted before the read, so the two lists stay in step even when the
    // read fails.
    note("read");
    readCounts.push_back(count);
    return inner_.read(handle, buffer, count, done);
  }
  platform::DosResult write(platform::FileHandle handle, const void* buffer, std::size_t count,
                            std::size_t& done) override {
    note("write");
    // Noted ahead of the write for the same reason as in read().
    writeCounts.push_back(count);
    return inner_.write(handle, buffer, count, done);
  }
  platform::DosResult seek(platform::FileHandle handle, std::int32_t offset, platform::SeekOrigin origin,
                           std::uint32_t& position) override {
    return note("seek"), inner_.seek(handle, offset, origin, position);
  }
  platform::DosResult commit(platform::FileHandle handle) override {
    return note("commit"), inner_.commit(handle);
  }
  platform::DosResult getFileTime(platform::FileHandle handle, std::uint16_t& date,
                                  std::uint16_t& time) override {
    return note("getFileTime"), inner_.getFileTime(handle, date, time);
  }
  platform::DosResult setFileTime(platform::FileHandle handle, std::uint16_t date,
                                  std::uint16_t time) override {
    return note("setFileTime"), inner_.setFileTime(handle, date, time);
  }
  platform::DosResult findFirst(std::string_view pattern, std::uint8_t attributes,
                                platform::FindData& data) override {
    return note("findFirst"), inner_.findFirst(pattern, attributes, data);
  }
  // Has an entry of its own, so a directory scan shows as one findFirst followed by a findNext for
  // each further step.
  platform::DosResult findNext(platform::FindData& data) override {
    return note("findNext"), inner_.findNext(data);
  }
  platform::DosResult getAttributes(std::string_view path, std::uint8_t& attributes) override {
    return note("getAttributes"), inner_.getAttributes(path, attributes);
  }
  platform::DosResult setAttributes(std::string_view path, std::uint8_t attributes) override {
    return note("setAttributes"), inner_.setAttributes(path, attributes);
  }
  platform::DosResult makeDirectory(std::string_view path) override {
    return note("makeDirectory"), inner_.makeDirectory(path);
  }
  platform::DosResult removeDirectory(std::string_view path) override {
    return note("removeDirectory"), inner_.removeDirectory(path);
  }
  platform::DosResult deleteFile(std::string_view path) override {
    return note("deleteFile"), inner_.deleteFile(path);
  }
  platform::DosResult rename(std::string_view oldPath, std::string_view newPath) override {
    return note("rename"), inner_.rename(oldPath, newPath);
  }
  // Without an entry: the flag's effect is seen through `verifyAtClose` instead.
  bool verify() override { return inner_.verify(); }
  void setVerify(bool on) override { inner_.setVerify(on); }
  platform::DosResult freeSpace(std::uint8_t drive, platform::FreeSpace& space) override {
    return note("freeSpace"), inner_.freeSpace(drive, space);
  }
  const std::vector<std::string>& environment() override { return inner_.environment(); }
  // The handler goes into the wrapped DOS, where device errors arise, so a guard set through the
  // recorder still catches them. The handler returned is the wrapped DOS's, which lets the caller
  // put it back later.
  platform::CriticalErrorHandler setCriticalErrorHandler(platform::CriticalErrorHandler handler) override {
    return inner_.setCriticalErrorHandler(std::move(handler));
  }
  // Answers from the wrapped DOS, so a handler set there directly is seen through the recorder
  // too.
  const platform::CriticalErrorHandler& criticalErrorHandler() const override {
    return inner_.criticalErrorHandler();
  }
  // Not recorded: it is no service the installer's file code calls.
  void endProgram() override { inner_.endProgram(); }

 private:
  // Adds to the end, which makes the list's order the order of the calls.
  void note(const char* name) { calls.emplace_back(name); }

  platform::Dos& inner_;
};

}  // namespace dosfile_test
