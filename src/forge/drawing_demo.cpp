// The demo machine's drawings, written in drwforge's text form.
#include <string>

#include "forge/drawing_forge.h"

namespace install {

namespace {

struct DemoSource {
  const char* name;
  const char* description;
};

// Typefaces of kind 4 are the ones the script's conversion table renumbers; 3 is never converted.
constexpr DemoSource demoSources[] = {
    {"SITEPLAN.DRW",
     "kind 3\n"
     "comment \"Site plan, ground floor , east wing. Revised for the planning office.\"\n"
     "record 12 0 bytes 01 02 03 04 05 06 07 08\n"
     "record 454 1 words 1001 3 1002 1003 20 0 0 0\n"
     "record 418 1 words 4 4 4 4 1 0 0 0\n"
     "record 30 2 strings \"Ground floor\" \"East wing\"\n"},
    {"LOGO.DRW",
     "kind 3\n"
     "record 7 1 words 10 20 30\n"
     "record 418 1 words 4 4 0 0 0 0 0 0\n"
     "record 454 1 words 1002 1004 0 0 0 0 0 0\n"},
    {"NOTES.DRW",
     "kind 3\n"
     "comment \"Meeting notes,\\r\\nwritten up after the site visit: the client wants the lettering of"
     " the entrance signs reworked in a lighter face, and the floor numbers larger.\"\n"
     "record 30 2 strings \"No typeface table here\"\n"},
    {"LETTERS.DRW",
     "kind 3\n"
     "comment \"Letterheads, three sizes\"\n"
     "record 454 1 words 1001 1001 1005 0 0 0 0 0\n"
     "record 418 1 words 4 1 4 0 0 0 0 0\n"},
    {"OLDPLAN.DRW", "kind 1\ncomment \"An older kind of drawing\"\n"},
    {"SKETCH.DRW", "kind 2\ncomment \"A sketch\"\n"},
    {"COPIED.DRW",  // a converted copy: its kind word reads as 4
     "kind 0x0403\ncomment \"Already converted\"\n"},
    {"README.DRW", "signature \"notdrw\"\n"},
};

}  // namespace

std::vector<NamedDrawing> demoDrawings() {
  std::vector<NamedDrawing> drawings;
  for (const DemoSource& source : demoSources) {
    DrawingDescription drawing;
    std::string error;
    if (!parseDrawingDescription(source.description, drawing, error))
      continue;  // the table above is checked by tests
    drawings.push_back({source.name, buildDrawing(drawing)});
  }
  return drawings;
}

}  // namespace install
