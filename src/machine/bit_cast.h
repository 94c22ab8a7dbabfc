// SPDX-License-Identifier: MIT
// std::bit_cast for the standard libraries that lack it (the web build's): the object
// representation of one trivially copyable value read as another type of the same size.
#pragma once

#include <cstring>
#include <type_traits>

namespace drops {

template <class To, class From>
To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of the same size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace drops
