// Typeface description files from outside, read from a diskette into a record as the install action
// reads them, then the display name and the detail block the list shows, in an exact-size slot so the
// sanitizer sees any byte written past it. Traps when a field loses its terminator or a result is one
// the callers do not expect.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/parser_machine.h"
#include "install/catalogue.h"
#include "install/selection.h"

using fuzzmachine::require;
using fuzzmachine::requireTerminated;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzmachine::ParserMachine& machine = fuzzmachine::parserMachine();
  machine.start();
  machine.put("KF1234.TDF", data, size);
  install::allocateTypefaceTable(1);
  const int result = install::readDescription(0, "A:\\KF1234.TDF");
  require(result == 0 || result == 1);
  install::TypefaceRecord& record = install::typefaceTable.records[0];
  requireTerminated(record.shortFaceName);
  requireTerminated(record.faceName);
  requireTerminated(record.fontForm);
  requireTerminated(record.imageText);
  requireTerminated(record.usageText);
  requireTerminated(record.compatibleFace);
  require((result == 0) == install::descriptionComplete(record));
  install::setDisplayName(record);
  requireTerminated(record.displayName);

  std::vector<char> slot(install::detailSlotSize);
  install::buildDetailText(record, slot.data());
  const std::size_t length = strnlen(slot.data(), slot.size());
  require(length < slot.size());
  require(std::strncmp(slot.data(), "{\r\n", 3) == 0);
  require(length >= 5 && std::strcmp(slot.data() + length - 5, "\r\n}\r\n") == 0);
  require(machine.dos().openFileCount() == 0);
  return 0;
}
