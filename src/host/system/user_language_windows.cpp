// SPDX-License-Identifier: MIT
#include <windows.h>

#include "host/system/language.h"

namespace drops::host::system {

// Windows keeps the interface language apart from the environment: the one the user chose
// for menus and messages.
Language user_language(const std::vector<std::string>& /*environment*/) {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese
                                                                    : Language::kEnglish;
}

}  // namespace drops::host::system
