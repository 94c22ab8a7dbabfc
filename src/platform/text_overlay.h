// Draws the text plane over a scanned-out frame: cells holding a space show the graphics,
// other cells their glyph in the attribute's colour.
#pragma once

#include "platform/frame.h"

namespace drops::platform {

class Machine;

void compose_text(const Machine& machine, Frame& frame);

}  // namespace drops::platform
