/*
 * Turns the fatal end recorded in screen::fatalEnd into one line of text. fatalEndLine picks the
 * wording by cause, and for a script fault by the kind of fault. The helpers above it fill in
 * names by asking DOS for the current directory, the environment and host paths. They read
 * script::scriptStore.loadedFrom as well, so the line must be built before a reset clears either
 * record.
 */
#include "app/fatal_end.h"

#include <string_view>

#include "screen/state.h"
#include "screen/textbox.h"
#include "script/scripttext.h"

namespace app {

namespace {

// DOS gives the directory without drive or leading backslash, so both are put in front: drive 2
// and "BIN" make "C:\BIN". When the query fails, the root of the drive stands in.
std::string currentDosDirectory(platform::VirtualDos& dos) {
  std::string path;
  const char letter = static_cast<char>('A' + dos.currentDrive());
  if (!dos.currentDirectory(0, path).ok()) path.clear();
  return std::string{letter, ':', '\\'} + path;
}

// "C:\BIN (/home/me/bin)", or a note that the host has no such directory.
std::string withHostPath(platform::VirtualDos& dos, const std::string& dosPath) {
  const std::optional<std::string> host = dos.hostPath(dosPath);
  return dosPath + (host ? " (" + *host + ")" : " (no such directory)");
}

// A missing PATH and an empty one both come back as an empty string, so the caller words them
// alike.
std::string pathValue(platform::VirtualDos& dos) {
  for (const std::string& entry : dos.environment())
    if (entry.compare(0, 5, "PATH=") == 0) return entry.substr(5);
  return {};
}

std::string notFoundLine(platform::VirtualDos& dos) {
  std::string line = "no " + std::string("KFINSTAL.SCR") + " in the current directory " +
                     withHostPath(dos, currentDosDirectory(dos));
  // The view below points into this string, which therefore has to live until the loop ends.
  const std::string value = pathValue(dos);
  std::string_view path = value;
  if (path.empty()) {
    line += ", and PATH is empty";
  } else {
    line += " nor along PATH:";
    for (;;) {
      const std::size_t end = path.find(';');
      const std::string entry(path.substr(0, end));
      // Empty entries, as in "C:\DOS;;D:\" or after a closing semicolon, are left out of the list.
      if (!entry.empty()) {
        line += ' ';
        line += withHostPath(dos, entry);
      }
      // This test must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
      // removed and the loop would never end.
      if (end == std::string_view::npos) break;
      path.remove_prefix(end + 1);
    }
  }
  return line +
         "; --drive X:=DIR maps a drive to a host directory, --cwd sets DOS's current directory, --path "
         "its PATH";
}

// The script the run loaded, as DOS and the host name it.
std::string scriptFile(platform::VirtualDos& dos) {
  std::string name = script::scriptStore.loadedFrom;
  if (name.empty()) return "the script";
  const bool absolute = name.size() >= 2 && name[1] == ':';
  // A root directory such as "C:\" already ends in a backslash; "C:\BIN" needs one before the
  // name.
  if (!absolute) name = currentDosDirectory(dos) + (currentDosDirectory(dos).back() == '\\' ? "" : "\\") + name;
  const std::optional<std::string> host = dos.hostPath(name);
  return "the script " + name + (host ? " (" + *host + ")" : "");
}

// The hint is given only when the script has a host path, since the suggested command names the
// host's file.
std::string checkHint(platform::VirtualDos& dos) {
  const std::string& name = script::scriptStore.loadedFrom;
  const std::optional<std::string> host = name.empty() ? std::nullopt : dos.hostPath(name);
  return host ? "; kfinstal --check-script " + *host + " says where" : "";
}

}  // namespace

std::string fatalEndLine(platform::VirtualDos& dos) {
  const screen::FatalEnd& end = screen::fatalEnd;
  switch (end.cause) {
    case screen::FatalCause::None:
      return {};
    case screen::FatalCause::OutOfMemory:
      // The label may be null, which std::string must not be built from.
      return "the installer ran out of memory (its message " + std::string(end.label ? end.label : "") + ")";
    case screen::FatalCause::Message:
      return "the installer ended at its fatal message " + std::string(end.label ? end.label : "");
    case screen::FatalCause::ScriptFault:
      break;
  }
  // Only a script fault gets here. The stored value is cast, so one that matches no case falls
  // through to the empty string at the end.
  switch (static_cast<screen::ScriptFault>(end.scriptFault)) {
    case screen::ScriptFault::CannotFind:
      return notFoundLine(dos);
    case screen::ScriptFault::CannotOpen:
      return "cannot open " + scriptFile(dos);
    case screen::ScriptFault::CannotRead:
      return "cannot read " + scriptFile(dos);
    case screen::ScriptFault::Corrupted:
      return scriptFile(dos) + " is corrupted" + checkHint(dos);
    case screen::ScriptFault::TooManyEntries:
      return scriptFile(dos) + " has too many entries (at most " + std::to_string(script::labelIndexSlots - 1) +
             " labels of a kind)" + checkHint(dos);
  }
  return {};
}

}  // namespace app
