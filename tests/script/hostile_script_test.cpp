// Scripts that others wrote badly or on purpose: NUL bytes anywhere, labels and markers at the very
// ends of their sections, commands cut off by the end of the command section. Each run ends through
// the quit sequence, and only a script fault ever shows the fault box.
#include <gtest/gtest.h>

#include <string>

#include "script/script_fixture.h"

namespace {

using scripttest::corruptedText;
using scripttest::crlf;
using scripttest::makeScript;
using scripttest::ScriptTest;

using namespace std::string_literals;

class HostileScriptTest : public ScriptTest {};

struct HostileScript {
  const char* name;
  std::string script;
  std::vector<std::string> probes;  // what the probe action recorded
  bool corrupted;                   // the run ended with the fault box
};

TEST_F(HostileScriptTest, EndsThroughTheQuitSequenceWhateverTheBytes) {
  const std::string strtabs = [] {
    std::string tables;
    for (int n = 1; n <= 18; ++n)
      tables += "&&strtab" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " {\nS\n}\n";
    return tables;
  }();
  const HostileScript cases[] = {
      {"NUL bytes before the start marker and between commands",
       makeScript("\0\0title\0\n##\n\0##J 15 ran\n\0\0\n##Q\n"s),
       {"ran"},
       false},
      {"a NUL ends a label token",
       makeScript("##\n##G @@here\0junk\n##J 15 skipped\n@@here\n##J 15 ran\n##Q\n"s),
       {"ran"},
       false},
      {"a NUL inside a screen text",
       makeScript("##\n##D &&t &&t &&t\n##J 15 ran\n##Q\n", "&&t {\nHel\0lo\n}\n"s),
       {"ran"},
       false},
      {"a NUL splits the section marker", crlf("##\n##J 15 ran\n##Q\n!\0!\n" + strtabs + "!!\n"), {}, true},
      {"nothing but NUL bytes", std::string(300, '\0'), {}, true},
      {"a NUL as the command letter", makeScript("##\n##\0J 15 x\n##Q\n"s), {}, true},
      // Found, and then no command follows it.
      {"a jump label as the last line of the commands",
       makeScript("##\n##J 15 ran\n##G @@end\n##Q\n@@end\n"),
       {"ran"},
       true},
      {"a command marker right before the section marker", makeScript("##\n##J 15 ran\n##"), {"ran"}, true},
      {"an action number at the end of the commands", makeScript("##\n##J 15 ran\n##J"), {"ran"}, true},
      // Its text runs into the marker and on to the end of the file, which stops it.
      {"a text block cut off by the closing marker",
       makeScript("##\n##D &&t &&t &&late\n##J 15 ran\n##Q\n", "&&t {\nx\n}\n&&late {\nlast"),
       {"ran"},
       false},
      {"a text label after the closing marker is not a label",
       makeScript("##\n##D &&t &&t &&after\n##J 15 ran\n##Q\n", "&&t {\nx\n}\n") + crlf("&&after {\nx\n}\n"),
       {},
       true},
      {"a branch block cut off by the end of the commands",
       makeScript("##\n##J 15 ran\n##O {\nESC @@q"),
       {"ran"},
       true},
  };
  for (const HostileScript& c : cases) {
    SCOPED_TRACE(c.name);
    probes.clear();
    keyboard().buffer().clear();
    feedKeys({platform::keys::enter, platform::keys::esc, platform::keys::esc});
    EXPECT_EQ(run(c.script), 255);
    EXPECT_EQ(probes, c.probes);
    EXPECT_EQ(shown(corruptedText), c.corrupted);
  }
}

}  // namespace
