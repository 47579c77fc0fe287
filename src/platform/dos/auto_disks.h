// --auto-disks: the machine tries a drive's diskettes itself when the installer asks for one, and puts
// in the first that passes the installer's test. The probing goes through the same DOS as every call,
// so directories and images are seen alike; device errors (an unreadable image, say) fail quietly
// while it lasts, and no diskette change is shown for the candidates tried.
#pragma once

#include <functional>

#include "platform/diskettes.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

class AutoDisks final : public DisketteFinder {
 public:
  // Told of each diskette it put in: the drive, the disk wanted and the diskette (1-based) now in it.
  using Inserted = std::function<void(char drive, int wanted, int disk)>;
  AutoDisks(VirtualDos& dos, Inserted inserted = nullptr) : dos_(dos), inserted_(std::move(inserted)) {}

  bool findDiskette(char drive, int wanted, const std::function<bool()>& passes) override;

 private:
  VirtualDos& dos_;
  Inserted inserted_;
};

}  // namespace platform
