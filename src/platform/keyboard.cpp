#include "platform/keyboard.h"

#include "platform/machine.h"

namespace drops::platform {

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

void Keyboard::press(const KeyStroke& /*stroke*/) {}
void Keyboard::schedule(Cycles /*at*/, const KeyStroke& /*stroke*/) {}
bool Keyboard::no_key_can_come() const { return input_closed_; }
void Keyboard::set_held_modifiers(bool /*grph*/, bool /*ctrl*/) {}

}  // namespace drops::platform
