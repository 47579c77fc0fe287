// The --report lines the machine writes itself: the start (version, drives and diskettes, options) and
// every diskette change with who made it. A drive's diskettes are changed through a `ReportedChanger`
// per source (the terminal's keys, the key script), so each change says where it came from.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/virtual_dos.h"
#include "platform/options.h"

namespace platform {

void reportStart(const Options& options, const VirtualDos& dos);
// A diskette line for `drive` as it is now; `wanted` > 0 for a diskette --auto-disks found.
void reportDiskette(const Options& options, const VirtualDos& dos, char drive, const char* by, int wanted = 0);

// A change on a host drive, with the file's size as the host has it now (-1 when it is gone).
void reportHostEffect(const char* kind, const std::string& dosPath, const std::string& hostPath,
                      const std::string& fromDos, const std::string& fromHost);

class ReportedChanger final : public DiskChanger {
 public:
  ReportedChanger(VirtualDos& dos, const Options& options, const char* by)
      : dos_(dos), options_(options), by_(by) {}
  int diskCount(char drive) const override { return dos_.diskCount(drive); }
  int insertedDisk(char drive) const override { return dos_.insertedDisk(drive); }
  void insertDisk(char drive, int disk) override { changed(drive, [&] { dos_.insertDisk(drive, disk); }); }
  void ejectDisk(char drive) override { changed(drive, [&] { dos_.ejectDisk(drive); }); }
  void nextDisk(char drive) override { changed(drive, [&] { dos_.nextDisk(drive); }); }
  void toggleEject(char drive) override { changed(drive, [&] { dos_.toggleEject(drive); }); }
  std::string statusText() const override { return dos_.statusText(); }
  std::string volumeLabel(char drive) const override { return dos_.volumeLabel(drive); }

 private:
  template <typename Change>
  void changed(char drive, Change change) {
    change();
    reportDiskette(options_, dos_, drive, by_);
  }
  VirtualDos& dos_;
  const Options& options_;
  const char* by_;
};

}  // namespace platform
