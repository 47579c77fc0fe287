// The names under which the actions write a new file before it takes the place of the old one: the
// copy writes a typeface's description and outline under the first and the second, the host font
// build and the drawing conversion their one file under the first. A run that is interrupted leaves
// at most these behind, and the next run of the same action writes over them.
#pragma once

namespace install {

inline constexpr const char* firstWorkFile = "KF0001XX.TMP";
inline constexpr const char* secondWorkFile = "KF0002XX.TMP";

}  // namespace install
