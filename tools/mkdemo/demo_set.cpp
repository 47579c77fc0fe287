/*
 * Holds the fixed table of demo typefaces and turns its rows into file names, diskette directory
 * names and the texts stored on the diskettes. The catalogue builds its entries with the same name
 * functions that callers use to place the files, so the two agree. Texts are put together with
 * bare "\n" and get DOS line ends only when writeDosText writes them.
 */
#include "demo_set.h"

#include <fstream>
#include <stdexcept>

namespace mkdemo {

namespace {

// Catalogue order. Each typeface's two files are on one diskette, so reading the descriptions finds
// every outline's size; sorted by name, the copy still needs the diskettes 1, 3, 2, 3, 2 in turn.
const std::vector<DemoTypeface> typefaces = {
    {"1001", "DejaVuSans.ttf", 1, 1, "DejaVu Sans", "Book", "DejaVuSans", "Humanist sans",
     "Text, forms and signs", "Swiss", 11},
    {"1002", "DejaVuSans-Bold.ttf", 1, 1, "DejaVu Sans", "Bold", "DejaVuSansBd", "Bold humanist",
     "Headings and posters", "Swiss Bold", 11},
    {"1003", "DejaVuSerif.ttf", 2, 2, "DejaVu Serif", "Book", "DejaVuSerif", "Slab-like roman",
     "Books and reports", "Dutch", 12},
    {"1004", "DejaVuSansMono.ttf", 2, 2, "DejaVu Sans Mono", "Book", "DejaVuMono", "Fixed pitch",
     "Listings and tables", "Typewriter", 13},
    {"1005", "DejaVuSerif-Bold.ttf", 3, 3, "DejaVu Serif", "Bold", "DejaVuSerifBd", "Strong roman",
     "Titles and captions", "Dutch Bold", 12},
    {"1006", "DejaVuSansMono-Bold.ttf", 3, 3, "DejaVu Sans Mono", "Bold", "DejaVuMonoBd", "Bold fixed pitch",
     "Labels and code", "Typewriter Bold", 13},
};

}  // namespace

const std::vector<DemoTypeface>& demoTypefaces() {
  return typefaces;
}

std::string descriptionFileName(const DemoTypeface& typeface) {
  return std::string("KF") + typeface.number + ".TDF";
}
std::string outlineFileName(const DemoTypeface& typeface) {
  return std::string("QV00") + typeface.number + ".OLN";
}
std::string diskDirectoryName(int disk) {
  return "DISK" + std::to_string(disk);
}

// Disk 2 gives just "disk=2/ demo typefaces, diskette 2 of 3". Disk 1 goes on with
// "pkg=DEMOFONTS", "TDF1=KF1001.TDF,1", "OLN1=QV001001.OLN,1" and so on, the last number being the
// diskette that holds the file.
std::string catalogueText(int disk) {
  std::string text = "disk=" + std::to_string(disk) + "/ demo typefaces, diskette " + std::to_string(disk) +
                     " of " + std::to_string(diskCount) + "\n";
  if (disk != 1) return text;
  text += std::string("pkg=") + packageName + "\n";
  // One counter serves both lines of a typeface, so TDFn and OLNn belong together. It follows the
  // table, and reordering the rows renumbers the entries.
  int k = 1;
  for (const DemoTypeface& typeface : typefaces) {
    text += "TDF" + std::to_string(k) + "=" + descriptionFileName(typeface) + "," +
            std::to_string(typeface.descriptionDisk) + "\n";
    text += "OLN" + std::to_string(k) + "=" + outlineFileName(typeface) + "," +
            std::to_string(typeface.outlineDisk) + "\n";
    ++k;
  }
  return text;
}

std::string descriptionText(const DemoTypeface& typeface) {
  return std::string("msshortface=") + typeface.shortFace + "\nmsface=" + typeface.face +
         "\nfontform=" + typeface.form + "\nimage=" + typeface.image + "\nusage=" + typeface.usage +
         "\ncompatible=" + typeface.compatible + "\ntarnfamily=" + std::to_string(typeface.family) + "\n";
}

// Expects bare "\n" only: text that already has CR LF would come out with two CRs. Binary mode
// keeps the library from adding its own.
void writeDosText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (char c : text) {
    if (c == '\n') out.put('\r');
    out.put(c);
  }
  // A failed open or put also shows up here, since flush leaves the stream failed.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace mkdemo
