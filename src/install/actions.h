// The install layer's built-in actions: 1 reads the distribution set and lets the user choose
// typefaces, 2 copies the chosen ones into the destination directory.
#pragma once

namespace install {

// On a machine that finds diskettes itself, has it put disk `disk` into the source drive, tried
// without a word: true when the drive now holds it. Elsewhere false, and nothing is done.
bool findDiskQuietly(int disk);

// Asks for diskette `disk` in the source drive until it is there: true when it is, false when the user
// gave up or its catalogue could not be read.
bool waitForDisk(int disk);

// Built-in action 1.
void installFromDisks();
// Built-in action 2.
void copyTypefaces();

}  // namespace install
