// Built-in action 7: the typefaces installed in `typefaceDirectory` that have their outline font
// beside them, offered in the typeface selection screen with a space check on `hostDirectory`'s drive.
// On success the typeface table and the selection lists are left for action 8, which builds a host
// font file for every chosen record.
#pragma once

namespace install {

void chooseTypefacesToBuild();

}  // namespace install
