#include "app/installer.h"

int main() { return app::runInstaller(); }
