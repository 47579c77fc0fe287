// mkdemo DIR: makes a complete demo machine in DIR: a three-diskette distribution set of typefaces
// made from the DejaVu fonts, the sample installation script on drive C:, the host application's
// directory, and the kfinstal options that run it all.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_set.h"
#include "forge/fat_image_writer.h"
#include "tool_cli.h"

namespace fs = std::filesystem;

namespace {

// An empty path means "not given". parseOptions fills the struct, main completes the empty paths
// and makes `directory` absolute, and the functions that make the demo then only read it.
struct Options {
  fs::path directory;
  fs::path script;  // given, or found by findSampleScript
  fs::path fontDirectory = "/usr/share/fonts/truetype/dejavu";
  fs::path olnforge;  // given, or found by findProgram
  fs::path drwforge;
  fs::path kfinstal;
  bool images = false;  // the diskettes as 1.44 MB image files
};

constexpr const char* usage =
    "usage: mkdemo [options] DIR\n"
    "Makes a demo machine for kfinstal in DIR (created if needed, in a directory that exists; files of an\n"
    "earlier demo are replaced; on a failure nothing made is left behind):\n"
    "  DIR/DISK1 .. DIR/DISK3  the distribution diskettes for drive A: (tfp.cfg on each, typefaces spread\n"
    "                          over them, each with its two files on one diskette)\n"
    "  DIR/DISK1.img ..        with --images, the diskettes instead as 1.44 MB diskette images\n"
    "  DIR/C                   drive C: with KFINSTAL.SCR, the host application's directory HV and\n"
    "                          drawings of several kinds in KFFONTS, the typeface directory\n"
    "  DIR/kfinstal.opt        the kfinstal options for this machine, one a line\n"
    "  DIR/run                 runs kfinstal with them (further options, e.g. --keys FILE, are passed on)\n"
    "Options:\n"
    "  --script FILE      the installation script to copy (default: the sample script)\n"
    "  --images           make the diskettes as 1.44 MB FAT12 diskette images (DIR/DISK1.img ..)\n"
    "  --font-dir DIR     where the DejaVu fonts are (default /usr/share/fonts/truetype/dejavu, from the\n"
    "                     Debian package fonts-dejavu-core)\n"
    "  --olnforge PATH    the olnforge tool that makes the outline fonts\n"
    "  --drwforge PATH    the drwforge tool that makes the drawings\n"
    "  --kfinstal PATH    the kfinstal program DIR/run starts\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "The tools and the sample script are taken from beside an installed mkdemo, else from the build tree\n"
    "it was built in.\n"
    "Exit status: 0 made, 1 failed, 2 bad usage.\n";

// The directory of this program's file, where an installed mkdemo finds the rest of the package.
fs::path ownDirectory() {
  std::error_code error;
  // The link names the running executable whatever argv[0] or the current directory is. If it
  // cannot be read, the empty result makes the callers skip the installed places.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path{} : self.parent_path();
}

// An installed program beside this one (`installedName` in the same directory), else the one of the
// build tree this mkdemo was built in, else empty.
fs::path findProgram(const std::string& installedName, const char* built) {
  const fs::path own = ownDirectory();
  // Only existence is tested, not whether the file can be executed; a file that cannot be started
  // shows up later in run.
  if (!own.empty() && fs::exists(own / installedName)) return own / installedName;
  if (*built != '\0' && fs::exists(built)) return built;
  return {};
}

// The sample script installed with the package, else the source tree's.
fs::path findSampleScript() {
  const fs::path own = ownDirectory();
  if (!own.empty()) {
    // The path is taken from the parent of the program's directory: for /usr/bin/mkdemo it is
    // /usr/share/kfinstal/examples/KFINSTAL.SCR.
    const fs::path installed = own.parent_path() / "share" / "kfinstal" / "examples" / "KFINSTAL.SCR";
    if (fs::exists(installed)) return installed;
  }
  if (fs::exists(KF_SAMPLE_SCRIPT)) return KF_SAMPLE_SCRIPT;
  return {};
}

// Runs a program and waits for it, throwing unless it exits with 0. No shell is involved, so
// spaces in paths need no quoting. arguments[0] must be a path, because execv does not search
// PATH.
void run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers refer to the strings in `arguments`, which must stay unchanged until execv. The
  // cast is there for execv's signature; it does not modify the strings.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start " + arguments[0]);
  if (child == 0) {
    // Comes back only when the program could not be started, so the two lines after it are the
    // failure path.
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    // _exit ends the child without running destructors or flushing output buffers copied from the
    // parent. Returning or throwing here instead would let a second mkdemo carry on, and its
    // DemoDirectory could delete what the parent is making.
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal has no exit status, so WIFEXITED is tested before WEXITSTATUS is
  // read.
  if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(arguments[0] + " failed");
}

void makeOutlineFont(const Options& options, const mkdemo::DemoTypeface& typeface, const fs::path& output) {
  // The font id is the typeface's number, the same four digits that its file name carries.
  run({options.olnforge.string(), "--from-font", (options.fontDirectory / typeface.fontFile).string(),
       "--font-id", typeface.number, "-o", output.string()});
}

// Gives DIR/DISK2, or DIR/DISK2.img with --images. The image writer and the kfinstal options both
// ask here, so the options name what was really made.
fs::path diskettePath(const Options& options, int disk) {
  const std::string name = mkdemo::diskDirectoryName(disk);
  return options.directory / (options.images ? name + ".img" : name);
}

// Each diskette's directory as a 1.44 MB image in its place, labelled as the diskette it is.
void makeDiskImages(const Options& options) {
  for (int disk = 1; disk <= mkdemo::diskCount; ++disk) {
    const fs::path directory = options.directory / mkdemo::diskDirectoryName(disk);
    std::string error;
    if (!forge::writeFatImage(directory, diskettePath(options, disk), forge::diskette1440(),
                              "DEMO DISK " + std::to_string(disk), error))
      throw std::runtime_error(error);
    // The directory goes only after its image has been written, as it is the image's source. When
    // writing fails, the exception leaves it to DemoDirectory to clear up.
    fs::remove_all(directory);
  }
}

void makeDistributionSet(const Options& options) {
  // All the diskette directories are made before any typeface is placed, since a row of the table
  // may name any of them, and a different one for each of its two files. A disk number outside 1
  // to diskCount would have no directory to write to.
  for (int disk = 1; disk <= mkdemo::diskCount; ++disk) {
    fs::path root = options.directory / mkdemo::diskDirectoryName(disk);
    fs::create_directories(root);
    mkdemo::writeDosText(root / "tfp.cfg", mkdemo::catalogueText(disk));
    mkdemo::writeDosText(root / "label.dat", "demo typefaces diskette " + std::to_string(disk) + "\n");
  }
  for (const mkdemo::DemoTypeface& typeface : mkdemo::demoTypefaces()) {
    fs::path descriptionDisk = options.directory / mkdemo::diskDirectoryName(typeface.descriptionDisk);
    fs::path outlineDisk = options.directory / mkdemo::diskDirectoryName(typeface.outlineDisk);
    mkdemo::writeDosText(descriptionDisk / mkdemo::descriptionFileName(typeface),
                         mkdemo::descriptionText(typeface));
    makeOutlineFont(options, typeface, outlineDisk / mkdemo::outlineFileName(typeface));
  }
}

// Drive C: the script in its root and the host application's directory, whose overlay file the
// build action only tests for (a directory that also holds HRXFILE.OVL is taken for another host).
void makeDriveC(const Options& options) {
  fs::path c = options.directory / "C";
  // Makes HV and HV/FONTS in one call. KFFONTS is not made here, because drwforge --demo creates
  // the directory it is given.
  fs::create_directories(c / "HV" / "FONTS");
  // Without overwrite_existing, copy_file would fail when DIR already holds an earlier demo.
  fs::copy_file(options.script, c / "KFINSTAL.SCR", fs::copy_options::overwrite_existing);
  mkdemo::writeDosText(c / "HV" / "HRXFL.OVL", "demo overlay\n");
  // The drawing actions list the drawings of the typeface directory.
  run({options.drwforge.string(), "--demo", (c / "KFFONTS").string()});
}

// Each entry is an option name, one space and its value, such as "--drive A:=/tmp/demo/DISK1";
// writeRunFiles relies on that form. The diskettes come in the order of their numbers, all for
// drive A:.
std::vector<std::string> kfinstalOptions(const Options& options) {
  std::vector<std::string> result;
  for (int disk = 1; disk <= mkdemo::diskCount; ++disk)
    result.push_back("--drive A:=" + diskettePath(options, disk).string());
  result.push_back("--drive C:=" + (options.directory / "C").string());
  result.push_back("--cwd C:\\");
  return result;
}

// Within single quotes the shell treats only the quote itself as special, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The same option list goes out twice: unquoted, one a line, into kfinstal.opt, and as quoted
// arguments of a shell command into run. A new option therefore belongs in kfinstalOptions, not
// here.
void writeRunFiles(const Options& options) {
  std::vector<std::string> lines = kfinstalOptions(options);
  std::ofstream opt(options.directory / "kfinstal.opt", std::ios::trunc);
  // A non-empty KFINSTAL in the environment takes the place of the path settled earlier. With no
  // path settled, the bare name leaves the search to PATH. Through exec, the script's exit status
  // is that of kfinstal.
  std::string command = "exec \"${KFINSTAL:-" +
                        (options.kfinstal.empty() ? std::string("kfinstal") : options.kfinstal.string()) +
                        "}\"";
  for (const std::string& line : lines) {
    opt << line << '\n';
    // Only the first space separates name from value, so a directory with spaces stays one
    // argument: --drive A:=/my demo/DISK1 becomes --drive 'A:=/my demo/DISK1'.
    std::size_t space = line.find(' ');
    command += " \\\n  ";
    // With no space found, the length is npos and the whole line is taken as an option without a
    // value.
    command.append(line, 0, space);
    if (space != std::string::npos) {
      command += ' ';
      command += shellQuoted(line.substr(space + 1));
    }
  }
  fs::path runPath = options.directory / "run";
  std::ofstream runFile(runPath, std::ios::trunc);
  // "$@" stands last and in quotes, so the caller's further options follow the built-in ones and
  // keep their own spaces.
  runFile << "#!/bin/sh\n# Runs kfinstal on this demo machine; further options are passed on.\n"
          << command << " \\\n  \"$@\"\n";
  // Closing writes out what is still buffered, so a failure at this point is seen by the test at
  // the end.
  runFile.close();
  // perm_options::add keeps the read and write bits the file was created with; the default would
  // replace them with the execute bits alone.
  fs::permissions(runPath, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
  if (!opt || !runFile) throw std::runtime_error("cannot write the run files");
}

// A usage error: exit status 2.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// False when --help or --version was answered.
bool parseOptions(int argc, char** argv, Options& options) {
  const std::string name = toolcli::programName(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Takes the next argument as it stands and moves `i` past it, so the loop does not read it
    // again as an option: after --script, even "--images" would be a file name.
    auto value = [&](fs::path& target) {
      if (i + 1 >= argc) throw UsageError(argument + " needs a value");
      target = argv[++i];
    };
    if (argument == "--help" || argument == "-h") {
      std::cout << toolcli::usageText(usage, "mkdemo", name);
      // Answered as soon as it is met: arguments after it are not looked at, while a mistake
      // before it has already thrown.
      return false;
    } else if (argument == "--version") {
      std::cout << toolcli::versionText(name);
      return false;
    } else if (argument == "--images") {
      options.images = true;
    } else if (argument == "--script") {
      value(options.script);
    } else if (argument == "--font-dir") {
      value(options.fontDirectory);
    } else if (argument == "--olnforge") {
      value(options.olnforge);
    } else if (argument == "--drwforge") {
      value(options.drwforge);
    } else if (argument == "--kfinstal") {
      value(options.kfinstal);
    } else if (!argument.empty() && argument[0] == '-') {
      // Tested after the known options. A directory whose name starts with "-" has to be given as
      // ./-name.
      throw UsageError("unknown option " + argument);
    } else if (options.directory.empty()) {
      options.directory = argument;
    } else {
      throw UsageError("only one directory, please");
    }
  }
  if (options.directory.empty()) throw UsageError("which directory? give DIR");
  return true;
}

// A program given as an option must be there; one not given is looked for.
void settle(fs::path& program, const char* option, const std::string& installedName, const char* built) {
  // A path the user gave is never replaced by a found one, so a mistyped option is reported. When
  // nothing is found, `program` stays empty and the caller decides whether that is an error.
  if (!program.empty()) {
    if (!fs::exists(program)) throw std::runtime_error(program.string() + " (" + option + ") does not exist");
    return;
  }
  program = findProgram(installedName, built);
}

// Everything the demo is made from, checked before anything is written.
void checkFonts(const Options& options) {
  // Stops at the first font missing. It runs before DemoDirectory is made, so a machine without
  // the fonts gets a message and no directory.
  for (const mkdemo::DemoTypeface& typeface : mkdemo::demoTypefaces()) {
    if (fs::exists(options.fontDirectory / typeface.fontFile)) continue;
    throw std::runtime_error("the demo's typefaces are made from the DejaVu fonts, and " +
                             (options.fontDirectory / typeface.fontFile).string() +
                             " does not exist: install the Debian package fonts-dejavu-core, or give the "
                             "directory that holds the fonts with --font-dir DIR");
  }
}

// DIR itself, not its parents (a mistyped parent would otherwise become a tree of its own). What
// this run adds to DIR is taken away again when it fails.
class DemoDirectory {
 public:
  explicit DemoDirectory(const fs::path& directory) : directory_(directory) {
    // A plain name such as "demo" has no parent path, so the current directory is tested in its
    // place.
    const fs::path parent = directory.has_parent_path() ? directory.parent_path() : fs::path(".");
    if (!fs::is_directory(parent))
      throw std::runtime_error("the directory " + parent.string() + " does not exist (mkdemo makes " +
                               directory.string() + " but not the directories above it)");
    // create_directory returns false when the directory was already there. That answer decides
    // whether the destructor may remove the whole directory or only the entries added to it.
    created_ = fs::create_directory(directory);
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
      before_.push_back(entry.path().filename());
  }
  // Runs while an exception is on its way to main's handler, so it uses the error_code forms: an
  // exception thrown from here would end the program. Only names directly in DIR are compared; an
  // entry that was there before the run stays.
  ~DemoDirectory() {
    if (kept_) return;
    std::error_code ignored;
    if (created_) {
      fs::remove_all(directory_, ignored);
      return;
    }
    // The paths are collected first and removed afterwards, so that the directory does not change
    // while it is being iterated.
    std::vector<fs::path> added;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_, ignored))
      if (std::find(before_.begin(), before_.end(), entry.path().filename()) == before_.end())
        added.push_back(entry.path());
    for (const fs::path& path : added) fs::remove_all(path, ignored);
  }
  DemoDirectory(const DemoDirectory&) = delete;
  DemoDirectory& operator=(const DemoDirectory&) = delete;
  // To be called once everything is written; until then, leaving the scope counts as a failure.
  void keep() { kept_ = true; }

 private:
  // A copy of the path as given, so main can make its own absolute. If relative, it depends on the
  // current directory staying the same.
  fs::path directory_;
  // File names without their directory, taken before the run writes anything.
  std::vector<fs::path> before_;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!parseOptions(argc, argv, options)) return 0;
  } catch (const UsageError& error) {
    std::cerr << toolcli::programName(argv[0]) << ": " << error.what() << " (see --help)\n";
    return toolcli::usageError;
  }
  try {
    // Everything that can be missing is looked for before DemoDirectory is made, so these failures
    // leave DIR untouched.
    settle(options.olnforge, "--olnforge", "kfinstal-olnforge", KF_OLNFORGE);
    if (options.olnforge.empty())
      throw std::runtime_error("olnforge not found; give it with --olnforge PATH");
    settle(options.drwforge, "--drwforge", "kfinstal-drwforge", KF_DRWFORGE);
    if (options.drwforge.empty())
      throw std::runtime_error("drwforge not found; give it with --drwforge PATH");
    // Without a kfinstal found, the run file starts the one on PATH.
    settle(options.kfinstal, "--kfinstal", "kfinstal", KF_KFINSTAL);
    if (options.script.empty()) options.script = findSampleScript();
    if (options.script.empty()) throw std::runtime_error("no sample script; give it with --script FILE");
    if (!fs::exists(options.script)) throw std::runtime_error(options.script.string() + " does not exist");
    checkFonts(options);
    // Must stay in scope through all the steps below: when one of them throws, its destructor
    // clears up before the handler prints the message.
    DemoDirectory made(options.directory);
    // These paths are written into run and kfinstal.opt, which have to work from whatever
    // directory they are started in.
    options.directory = fs::absolute(options.directory);
    makeDistributionSet(options);
    // Has to follow makeDistributionSet, whose directories it reads and then removes.
    if (options.images) makeDiskImages(options);
    makeDriveC(options);
    writeRunFiles(options);
    // The last step, so that a failure in any step above still takes the additions away.
    made.keep();
  } catch (const std::exception& error) {
    std::cerr << toolcli::programName(argv[0]) << ": " << error.what() << '\n';
    return toolcli::failed;
  }
  std::cout << "demo machine in " << options.directory.string() << "; start it with "
            << (options.directory / "run").string() << '\n';
  return 0;
}
