// A tmux pane one row short of the installer's screen, read back against the screen log: which of the
// logged screen's 25 rows the pane leaves out. The pane is read with its colours (capture-pane -e), so
// a row of spaces in the frame's colours is not taken for the blank row above it.
#pragma once

#include <string>
#include <vector>

#include "support/screen_log_reader.h"

namespace e2e {

// The rows whose leaving out makes `screen` the pane (`captured` is capture-pane -e -N -p output):
// several when neighbouring rows look the same, none when the pane is not the screen.
std::vector<int> rowsLeftOut(const kftest::LoggedScreen& screen, const std::string& captured);

// A row of one character in one attribute.
bool blankRow(const kftest::LoggedScreen& screen, int row);

}  // namespace e2e
