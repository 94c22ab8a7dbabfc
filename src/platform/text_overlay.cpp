#include "platform/text_overlay.h"

#include "platform/machine.h"

namespace drops::platform {

void compose_text(const Machine& /*machine*/, Frame& /*frame*/) {
  // Glyphs come with the font table.
}

}  // namespace drops::platform
