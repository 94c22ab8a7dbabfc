// Temporary: replaced by the integer implementation.
#include "numeric/single.h"

#include <bit>
#include <cmath>

#include "lifetime/runtime_error.h"

namespace drops {

namespace {
Single normalise(float f) {
  if (std::isinf(f) || std::isnan(f)) throw RuntimeError{6};
  if (std::fabs(f) < 1.17549435e-38f) return Single::from_bits(0);
  return Single::from_bits(std::bit_cast<std::uint32_t>(f));
}
float value(Single s) { return s.reads_as_zero() ? 0.0f : s.to_float(); }
}  // namespace

Single Single::from_int(std::int32_t v) { return normalise(static_cast<float>(v)); }
Single Single::from_float(float v) { return normalise(v); }
float Single::to_float() const { return std::bit_cast<float>(bits_); }
Single add(Single a, Single b) { return normalise(value(a) + value(b)); }
Single subtract(Single a, Single b) { return normalise(value(a) - value(b)); }
Single multiply(Single a, Single b) { return normalise(value(a) * value(b)); }
Single divide(Single a, Single b) {
  if (b.reads_as_zero()) throw RuntimeError{11};
  return normalise(value(a) / value(b));
}
int compare(Single a, Single b) {
  const float x = value(a), y = value(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
std::int32_t single_to_int32(Single v) { return static_cast<std::int32_t>(std::nearbyint(value(v))); }
std::int16_t single_to_int16(Single v) {
  const std::int32_t i = single_to_int32(v);
  if (i < -32768 || i > 32767) throw RuntimeError{6};
  return static_cast<std::int16_t>(i);
}

}  // namespace drops
