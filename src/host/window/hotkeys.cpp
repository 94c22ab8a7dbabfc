#include "host/window/hotkeys.h"

namespace drops::host {

std::optional<HostHotkey> host_hotkey_for(SDL_Scancode scancode, Uint16 modifiers) {
  return api::hotkey_for_usage(static_cast<std::uint16_t>(scancode), (modifiers & KMOD_ALT) != 0,
                               (modifiers & KMOD_CTRL) != 0);
}

}  // namespace drops::host
