// SPDX-License-Identifier: MIT
#include "host/system/language.h"

namespace drops::host::system {

Language user_language(const std::vector<std::string>& environment) {
  return language_of_environment(environment);
}

}  // namespace drops::host::system
