// The host's drawing files: choosing drawings by their comments and converting their typefaces.
#pragma once

namespace install {

// Forgets the chosen drawings; part of clearing the selection lists.
void clearDrawingList();

}  // namespace install
