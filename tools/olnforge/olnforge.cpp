// olnforge: writes outline font files from a text description or from a TrueType/OpenType font.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "forge/outline_forge.h"
#include "freetype_font.h"
#include "tool_cli.h"

namespace {

// Ends in a blank line because --help prints outline::descriptionHelp straight after it.
constexpr const char* usage = R"(usage: olnforge [options] DESCRIPTION -o OUTPUT.OLN
       olnforge [options] --from-font FONT.TTF -o OUTPUT.OLN

Writes an outline font file. DESCRIPTION is a text description ("-" reads standard input);
--from-font takes the ASCII characters (identity = character code) and a few accented letters of
a TrueType or OpenType font through FreeType, with their advances as set widths and hints that
put each box on the glyph's extremes.

Options:
  -o FILE          the file to write (required)
  --from-font FONT read FONT through FreeType instead of a description
  --font-id N      font id of a font read through FreeType (default 1)
  --load-size N    the header's load size (default: the whole file)
  --list           with --from-font: print what FreeType gives per character, unscaled:
                   index id code advance xmin ymin xmax ymax
  -h, --help       this text
  --version        the version

Exit status: 0 written, 1 the input cannot be read or made into a font or the output cannot be
written, 2 bad usage.

)";

// Set once at the start of main from argv[0]; fail and usageError put it before their messages.
std::string programName = "olnforge";

// Hands back the exit status, so that a caller can report and leave main in one return statement.
int fail(const std::string& message) {
  std::cerr << programName << ": " << message << "\n";
  return toolcli::failed;
}

int usageError(const std::string& message) {
  std::cerr << programName << ": " << message << " (see --help)\n";
  return toolcli::usageError;
}

std::string readAll(const std::string& path) {
  // The empty braces are the end-of-stream iterator, so this reads standard input until it ends.
  if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::ostringstream text;
  // An empty file inserts nothing and sets only the fail state of text; str() still gives an empty
  // string.
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  std::string fontFile;
  std::string output;
  long fontId = 1;
  long loadSize = -1;
  bool list = false;
  programName = toolcli::programName(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument as the value and moves i past it, so the loop does not see it
    // as an option. The value is taken as it stands, even when it begins with a dash.
    const auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    // std::stol reports bad text and overflow with two exception types that both derive from
    // std::exception, so their handlers have to stand before the general one.
    try {
      if (a == "--help" || a == "-h") {
        // Acts as soon as it is met: arguments after it are not looked at, but a bad one before it
        // has already ended the run.
        std::cout << toolcli::usageText(usage, "olnforge", programName) << outline::descriptionHelp;
        return 0;
      } else if (a == "--version") {
        std::cout << toolcli::versionText(programName);
        return 0;
      } else if (a == "-o")
        output = next();
      else if (a == "--from-font")
        fontFile = next();
      else if (a == "--font-id")
        fontId = std::stol(next());
      else if (a == "--load-size")
        loadSize = std::stol(next());
      else if (a == "--list")
        list = true;
      else if (!a.empty() && a[0] == '-' && a != "-")
        return usageError("unknown option " + a);
      else if (input.empty())
        input = a;
      else
        return usageError("more than one description given");
    } catch (const std::invalid_argument&) {
      return usageError(a + " needs a number");
    } catch (const std::out_of_range&) {
      return usageError(a + " needs a smaller number");
    } catch (const std::exception& e) {
      // Reached when next() finds no value left, for instance when -o is the last argument.
      return usageError(e.what());
    }
  }
  // The two empty() results are equal when both sources were given or neither was; exactly one is
  // wanted.
  if (output.empty() || input.empty() == fontFile.empty())
    return usageError("give one DESCRIPTION or --from-font, and -o");
  // Checked while still a long, since the cast to 16 bits further down would turn 65537 into 1.
  if (fontId < 0 || fontId > 0xFFFF) return usageError("--font-id is 0 to 65535");

  try {
    std::vector<olnforge::GlyphReport> report;
    outline::ForgeFont font =
        fontFile.empty() ? outline::parseFontDescription(readAll(input))
                         : olnforge::fontFromFreeType(fontFile, static_cast<std::uint16_t>(fontId), &report);
    // Negative stands for "not given" and leaves the value the font already carries.
    if (loadSize >= 0) font.loadSize = static_cast<std::uint32_t>(loadSize);
    const std::vector<std::uint8_t> bytes = outline::writeOutlineFont(font);
    // Opened only once the bytes exist, so an input that cannot be made into a font leaves an
    // earlier output file as it was.
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Forces the buffered bytes out so that a failed write shows here and not unnoticed in the
    // destructor. A file that could not be opened fails here too.
    if (!out.flush()) return fail(output + ": cannot be written");
    // Comes after the write, so a listing means the file was written. Only FreeType fills the
    // report; for a description it stays empty and nothing is printed.
    if (list) {
      for (const auto& g : report) {
        std::cout << g.index << ' ' << g.id << ' ' << g.code << ' ' << g.advance << ' ' << g.xMin << ' '
                  << g.yMin << ' ' << g.xMax << ' ' << g.yMax << '\n';
      }
    }
  } catch (const outline::ForgeError& e) {
    return fail((input == "-" ? std::string("<stdin>") : input) + ": " + e.what());
  } catch (const std::runtime_error& e) {
    // A message from readAll already begins with the path, so none is added.
    return fail(e.what());
  }
  return 0;
}
