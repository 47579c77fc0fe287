// Message texts that others wrote: a CR without its LF takes the next character with it when the next
// line is found, so the box's lines can start past the block's last CR. With an argument the box shows
// a copy of the block that ends at its "}"; nothing past that may be read or shown.
#include <string>
#include <vector>

#include "screen/form.h"
#include "screen/screen_fixture.h"
#include "screen/textbox.h"

namespace screentest {
namespace {

namespace keys = platform::keys;
using screen::messageArgument;
using screen::setMessageArgument;
using screen::showMessage;

class HostileBoxes : public ScreenTest {};

TEST_F(HostileBoxes, LinesNeverRunPastTheBlocksEnd) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a CR followed by a CR", "A ~~\r\r}"},
      {"three CRs", "A ~~\r\r\r}"},
      {"the last line without its CR", "A ~~\r\rlast line}"},
      {"CRs only", std::string(30, '\r') + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shots.clear();
    defineLabel("&&odd", c.text);
    setMessageArgument("ARG");
    pushKeys({keys::esc});
    showMessage("&&odd");
    setMessageArgument(nullptr);
    ASSERT_EQ(shots.size(), 1u);
    const std::string screenText = dumpOf(shots[0]);
    EXPECT_EQ(screenText.find('}'), std::string::npos) << "nothing from the \"}\" on is shown\n"
                                                       << screenText;
  }
}

// The detail panel beside a list prints its block the same way; the text lies in an exact-size heap
// slot here, as the list's detail storage does, so the sanitizer sees a read past it.
TEST_F(HostileBoxes, DetailLinesNeverRunPastTheBlocksEnd) {
  for (const char* text : {"{\r\nA\r\r}", "{\r\nA\r\r\r}", "{\r\nA\r\rlast line}"}) {
    SCOPED_TRACE(text);
    const std::string bytes(text);
    std::vector<char> slot(bytes.begin(), bytes.end());
    slot.push_back('\0');
    screen::showDetails(slot.data(), nullptr, '\0');
    EXPECT_EQ(dump().find('}'), std::string::npos) << dump();
  }
}

}  // namespace
}  // namespace screentest
