// Distribution catalogues ("tfp.cfg") from outside, read from a diskette as the install action reads
// them: the disk check and the catalogue into a table of 50. Traps when a kept entry could name a path
// off the diskette or out of the destination, a field loses its terminator, or a handle stays open.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/parser_machine.h"
#include "install/catalogue.h"

namespace {

using fuzzmachine::require;
using fuzzmachine::requireTerminated;

// What the copy action appends to a directory: one 8.3 name, nothing that leaves it.
void requirePlainName(const char* name) {
  require(*name != '\0');
  require(std::strpbrk(name, "\\/:*?") == nullptr);
  require(std::strstr(name, "..") == nullptr);
  const char* dot = std::strchr(name, '.');
  require((dot ? std::size_t(dot - name) : std::strlen(name)) <= 8);
  require(!dot || std::strlen(dot + 1) <= 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzmachine::ParserMachine& machine = fuzzmachine::parserMachine();
  machine.start();
  machine.put("tfp.cfg", data, size);
  for (int disk : {1, 2, 12}) {
    const int found = install::checkDiskNumber(disk);
    require(found == 0 || found == 1);
  }
  install::allocateTypefaceTable(install::catalogueCapacity);
  const int result = install::readCatalogue(install::catalogueCapacity);
  require(result == 0 || result == install::catalogueWithoutTypefaces);
  const install::TypefaceTable& table = install::typefaceTable;
  require(table.typefaceCount >= 0 && table.typefaceCount <= install::catalogueCapacity);
  requireTerminated(table.packageName);
  for (int i = 0; i < table.typefaceCount; ++i) {
    const install::TypefaceRecord& record = table.records[static_cast<std::size_t>(i)];
    requireTerminated(record.descriptionFile);
    requireTerminated(record.outlineFile);
    require(record.descriptionDisk != 0 && record.outlineDisk != 0);
    requirePlainName(record.descriptionFile);
    requirePlainName(record.outlineFile);
  }
  require(machine.dos().openFileCount() == 0);
  return 0;
}
