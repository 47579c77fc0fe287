// The small built-in actions: a bell, the proposals for the path entry, and taking the entered path as
// one of the two working directories.
#include <cstring>

#include "dosfile/drives.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/commands.h"
#include "script/engine.h"

namespace script {

char proposedPath[130] = {};
char typefaceDirectory[130] = {};
char hostDirectory[130] = {};

namespace {

template <std::size_t N>
void copyText(char (&destination)[N], const char* source) {
  std::strncpy(destination, source, N - 1);
  destination[N - 1] = '\0';
}

// The start-up drive, but never a diskette drive: working directories belong on a fixed disk.
void proposeOnStartDrive(const char* directory) {
  char drive = dosfile::startDirectory[0];
  if (drive < 'C') drive = 'C';
  proposedPath[0] = drive;
  proposedPath[1] = ':';
  proposedPath[2] = '\0';
  appendBackslash(proposedPath);
  std::strcat(proposedPath, directory);
}

}  // namespace

void appendBackslash(char* buffer) {
  const std::size_t length = std::strlen(buffer);
  if (length == 0 || buffer[length - 1] == '\\') return;
  buffer[length] = '\\';
  buffer[length + 1] = '\0';
}

std::string pathIn(const char* directory, const char* name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + name;
}

void actionBeep() {
  screen::beep();
}
void actionProposeTypefaceDirectory() {
  proposeOnStartDrive("KFFONTS");
}
void actionProposeHostDirectory() {
  proposeOnStartDrive("HV");
}
void actionTakeTypefaceDirectory() {
  copyText(typefaceDirectory, pathAnswer);
}
void actionTakeHostDirectory() {
  copyText(hostDirectory, pathAnswer);
}
void actionClearArgument() {
  screen::setMessageArgument(nullptr);
}
void actionProposeCurrentTypefaces() {
  copyText(proposedPath, typefaceDirectory);
}

}  // namespace script
