#include "platform/text_display.h"

#include "platform/machine.h"

namespace drops::platform {

TextDisplay::TextDisplay(Machine& machine) : machine_(machine) {
  codes_.fill(0x20);
  attributes_.fill(kWhiteAttribute);
}

void TextDisplay::write_cell(int cell, std::uint16_t code, std::uint8_t attribute) {
  codes_[cell] = code;
  attributes_[cell] = attribute;
  machine_.charge(machine_.costs().text_cell);
}

}  // namespace drops::platform
