// What the demo machine holds: the typefaces of the three-diskette distribution set and where each of
// their files lies.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mkdemo {

struct DemoTypeface {
  const char* number;    // the four digits of both file names
  const char* fontFile;  // the DejaVu font it is made from, in the system's font directory
  int descriptionDisk;
  int outlineDisk;
  const char* face;
  const char* form;
  const char* shortFace;
  const char* image;
  const char* usage;
  const char* compatible;
  int family;
};

inline constexpr int diskCount = 3;
inline constexpr const char* packageName = "DEMOFONTS";

const std::vector<DemoTypeface>& demoTypefaces();

std::string descriptionFileName(const DemoTypeface& typeface);  // "KF1001.TDF"
std::string outlineFileName(const DemoTypeface& typeface);      // "QV001001.OLN"
std::string diskDirectoryName(int disk);                        // "DISK1"

// The catalogue of diskette `disk`: its disk line, and on disk 1 the package and every typeface.
std::string catalogueText(int disk);
std::string descriptionText(const DemoTypeface& typeface);

// Writes `text` with CR LF line ends (the text uses "\n").
void writeDosText(const std::filesystem::path& path, const std::string& text);

}  // namespace mkdemo
