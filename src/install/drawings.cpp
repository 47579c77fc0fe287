#include "install/drawings.h"

namespace install {

void clearDrawingList() {}

}  // namespace install
