#include "support/machine/test_machine.h"

namespace platform {

TestMachine::TestMachine(const DosConfig& config, DisplayKind kind) : video_(kind) {
  reconfigureDos(config);
  // As on the terminal: what the DOS owes is made durable whenever the installer reads a key.
  keyboard_.addObserver([this](KeyboardEvent event) {
    if (event != KeyboardEvent::peek) dos_->settle();
  });
}

TestMachine::~TestMachine() {
  if (installed_) installMachine(nullptr);
}

void TestMachine::install() {
  installMachine(machine_.get());
  installed_ = true;
}

void TestMachine::reconfigureDos(const DosConfig& config) {
  auto dos = makeVirtualDos(config);
  // The Machine record holds references, so it is rebuilt around the new DOS.
  auto machine = std::make_unique<Machine>(Machine{video_, keyboard_, *dos});
  if (installed_) installMachine(machine.get());
  machine_ = std::move(machine);
  dos_ = std::move(dos);
}

}  // namespace platform
