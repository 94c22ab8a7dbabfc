// SPDX-License-Identifier: MIT
#include "session/trace_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <variant>

#include "machine/bit_cast.h"

namespace drops::session {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// A JSON string of `text`: at most 6 bytes for each of its bytes, and 2.
std::size_t json_string_bound(std::string_view text) {
  return 6 * text.size() + 2;
}

char* write_json_string(char* at, std::string_view text) {
  *at++ = '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      default:
        if (byte >= 0x20) {
          *at++ = c;  // UTF-8 passes through as it is
          continue;
        }
        *at++ = '\\';
        *at++ = 'u';
        *at++ = '0';
        *at++ = '0';
        *at++ = kHexDigits[byte >> 4];
        *at++ = kHexDigits[byte & 15];
        continue;
    }
    *at++ = escape[0];
    *at++ = escape[1];
  }
  *at++ = '"';
  return at;
}

// The bytes as a string of hexadecimal digits: 2 bytes for each, and 2.
char* write_hex_string(char* at, std::string_view bytes) {
  *at++ = '"';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 15];
  }
  *at++ = '"';
  return at;
}

// An integer's digits, after a minus sign for a negative one: at most 20 bytes. The digits
// are made here rather than by std::to_chars, which is a call into the web build's
// standard library (and one not built for speed).
constexpr std::size_t kIntegerChars = 20;

char* write_unsigned(char* at, std::uint64_t value) {
  char digits[kIntegerChars];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::copy(static_cast<const char*>(first), static_cast<const char*>(end), at);
}

template <class Integer>
char* write_integer(char* at, Integer value) {
  if constexpr (std::is_signed_v<Integer>) {
    if (value < 0) {
      *at++ = '-';
      return write_unsigned(at, 0 - static_cast<std::uint64_t>(value));
    }
  }
  return write_unsigned(at, static_cast<std::uint64_t>(value));
}

// The longest form of a single-precision value ("-1.17549435e-38" has 15 bytes).
constexpr std::size_t kReal32Chars = 24;

char* write_text(char* at, std::string_view text) {
  for (const char c : text) *at++ = c;
  return at;
}

// An unsigned integer of up to 256 bits, little-endian 32-bit limbs: enough for both sides
// of any comparison shortest_digits makes (at most about 160 bits).
class WideUnsigned {
 public:
  // value * 2^twos * 5^fives
  WideUnsigned(std::uint64_t value, int twos, int fives) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    used_ = 2;
    for (; fives >= 13; fives -= 13) multiply(1220703125u);  // 5^13
    static constexpr std::uint32_t kSmallFives[] = {
        1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625, 48828125, 244140625};
    if (fives > 0) multiply(kSmallFives[fives]);
    shift_left(twos);
  }

  friend int compare(const WideUnsigned& a, const WideUnsigned& b) {
    for (int i = kLimbs - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  static constexpr int kLimbs = 8;

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_[used_++] = static_cast<std::uint32_t>(carry);
  }

  void shift_left(int bits) {
    const int whole = bits / 32;
    const int part = bits % 32;
    for (int i = kLimbs - 1; i >= 0; --i) {
      const int from = i - whole;
      std::uint32_t limb = from >= 0 ? limbs_[from] << part : 0;
      if (part != 0 && from >= 1) limb |= limbs_[from - 1] >> (32 - part);
      limbs_[i] = limb;
    }
    used_ = std::min(kLimbs, used_ + whole + 1);
  }

  std::uint32_t limbs_[kLimbs] = {};
  int used_ = 0;
};

// The sign of a * 2^twos - b * 10^tens, exactly.
int compare_scaled(std::uint64_t a, int twos, std::uint64_t b, int tens) {
  // Both sides divided by 2^min(twos, tens) and multiplied by 5^max(-tens, 0).
  const int common_twos = std::min(twos, tens);
  return compare(WideUnsigned(a, twos - common_twos, tens < 0 ? -tens : 0),
                 WideUnsigned(b, tens - common_twos, tens > 0 ? tens : 0));
}

// 10^0 to 10^47 as doubles (each the nearest double to it).
constexpr double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31,
    1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47};

struct ScaledFloor {
  std::uint64_t floor;
  bool exact;  // a * 2^twos / 10^tens is that integer
};

// floor(a * 2^twos / 10^tens) for a result below 2^34. The quotient is made in double
// precision (an error of at most a few units in 2^-52 of it, far below 2^-16); only a
// quotient that close to an integer is settled exactly.
ScaledFloor scaled_floor(std::uint64_t a, int twos, int tens) {
  const double scaled = std::ldexp(static_cast<double>(a), twos);
  const double quotient = tens >= 0 ? scaled / kPowersOfTen[tens] : scaled * kPowersOfTen[-tens];
  const double whole = std::floor(quotient);
  const double fraction = quotient - whole;
  constexpr double kMargin = 1.0 / 65536;
  if (fraction > kMargin && fraction < 1 - kMargin) {
    return {static_cast<std::uint64_t>(whole), false};
  }
  const auto nearest = static_cast<std::uint64_t>(std::nearbyint(quotient));
  const int sign = compare_scaled(a, twos, nearest, tens);
  if (sign == 0) return {nearest, true};
  return {sign > 0 ? nearest : nearest - 1, false};
}

struct ShortestDigits {
  std::uint32_t digits;  // no trailing zeros
  int exponent;          // of the last digit
};

// The fewest decimal digits that read back as the positive finite value `bits`, the one
// nearest the value among them (an even last digit on a tie), as std::to_chars chooses
// them: the rounding interval of the value is scaled to about nine digits, and digits are
// taken off its ends while a number with fewer digits still lies inside it.
ShortestDigits shortest_digits(std::uint32_t bits) {
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const int field = static_cast<int>(bits >> 23);
  const std::uint64_t mantissa = field == 0 ? fraction : fraction | 0x800000u;
  const int twos = (field == 0 ? 1 : field) - 150 - 2;  // the interval in units of 2^twos
  const std::uint64_t middle = 4 * mantissa;
  const std::uint64_t upper = middle + 2;
  // The gap below a power of two is half the gap above it (not below the least normal).
  const std::uint64_t lower = middle - (fraction == 0 && field > 1 ? 1 : 2);
  // Round-to-nearest-even reads an even mantissa back from the interval's very ends.
  const bool ends_included = mantissa % 2 == 0;

  // 10^(tens + 1) <= 2^twos: the interval spans at least 30 units at this scale, so that
  // at least one digit is taken off and the last one taken decides the rounding.
  int tens = static_cast<int>(std::floor(twos * 0.30102999566398120)) - 1;
  const ScaledFloor at_middle = scaled_floor(middle, twos, tens);
  const ScaledFloor at_upper = scaled_floor(upper, twos, tens);
  const ScaledFloor at_lower = scaled_floor(lower, twos, tens);
  std::uint64_t value = at_middle.floor;
  std::uint64_t high = at_upper.floor - (at_upper.exact && !ends_included ? 1 : 0);
  std::uint64_t low = at_lower.floor;
  bool low_exact = at_lower.exact && ends_included;  // `low` itself lies inside
  bool value_exact = at_middle.exact;  // no digit taken off `value` so far was nonzero
  int last_digit = 0;                  // the last digit taken off `value`
  // While a multiple of ten lies above `low` and at most `high`: a digit fewer.
  while (high / 10 > low / 10) {
    low_exact = low_exact && low % 10 == 0;
    value_exact = value_exact && last_digit == 0;
    last_digit = static_cast<int>(value % 10);
    value /= 10;
    high /= 10;
    low /= 10;
    ++tens;
  }
  // `low` itself, when it lies inside, may end in zeros still.
  if (low_exact) {
    while (low % 10 == 0) {
      value_exact = value_exact && last_digit == 0;
      last_digit = static_cast<int>(value % 10);
      value /= 10;
      high /= 10;
      low /= 10;
      ++tens;
    }
  }
  // Round to nearest, an exact half to even; never to `low` when it lies outside.
  if (value_exact && last_digit == 5 && value % 2 == 0) last_digit = 4;
  if ((value == low && !low_exact) || last_digit >= 5) ++value;
  return {static_cast<std::uint32_t>(value), tens};
}

// A value JSON has no number for, as a string; nothing for a finite value.
const char* non_finite_form(float value) {
  if (std::isnan(value)) return "\"nan\"";
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  return nullptr;
}

char* write_real32_portable(char* at, std::uint32_t bits) {
  const float value = drops::bit_cast<float>(bits);
  if (const char* form = non_finite_form(value)) return write_text(at, form);
  if ((bits >> 31) != 0) *at++ = '-';
  if (value == 0) {
    *at++ = '0';
    return at;
  }
  const ShortestDigits shortest = shortest_digits(bits & 0x7FFFFFFFu);
  char digits[kIntegerChars];
  const char* const first = digits;
  const char* const digits_end = write_integer(digits, shortest.digits);
  const int count = static_cast<int>(digits_end - first);
  // The decimal exponent of the first digit, as in "d.ddde+XX".
  const int exponent = shortest.exponent + count - 1;

  // The exponent form: the digits with a point after the first, "e", a sign and at least
  // two digits of the exponent.
  const int absolute = exponent < 0 ? -exponent : exponent;
  const int scientific_length = count + (count > 1 ? 1 : 0) + 2 + (absolute >= 100 ? 3 : 2);
  // The fixed form: the exact integer when the digits end before the point (the value is
  // then an integer), else the digits with as many decimals as the last digit needs.
  const int decimals = count - 1 - exponent;
  const int fixed_length = decimals <= 0   ? exponent + 1
                           : exponent >= 0 ? count + 1
                                           : 2 + (-exponent - 1) + count;
  if (fixed_length <= scientific_length) {
    if (decimals <= 0) {
      // At most 14 digits here, so the value fits 64 bits.
      return write_integer(at, static_cast<std::uint64_t>(std::fabs(value)));
    }
    if (exponent >= 0) {
      at = std::copy(first, first + exponent + 1, at);
      *at++ = '.';
      return std::copy(first + exponent + 1, digits_end, at);
    }
    *at++ = '0';
    *at++ = '.';
    for (int zero = 0; zero < -exponent - 1; ++zero) *at++ = '0';
    return std::copy(first, digits_end, at);
  }
  *at++ = first[0];
  if (count > 1) {
    *at++ = '.';
    at = std::copy(first + 1, digits_end, at);
  }
  *at++ = 'e';
  *at++ = exponent < 0 ? '-' : '+';
  if (absolute < 10) *at++ = '0';
  return write_integer(at, absolute);
}

char* write_real32(char* at, std::uint32_t bits) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const float value = drops::bit_cast<float>(bits);
  if (const char* form = non_finite_form(value)) return write_text(at, form);
  return std::to_chars(at, at + kReal32Chars, value).ptr;
#else
  return write_real32_portable(at, bits);
#endif
}

// The four kinds of value by a switch: direct calls, where std::visit may make an indirect
// one through a table.
template <class Visitor>
auto visit_value(const machine::TraceField& field, Visitor visitor) {
  static_assert(std::variant_size_v<decltype(field.value)> == 4);
  const auto& value = field.value;
  switch (value.index()) {
    case 0:
      return visitor(*std::get_if<0>(&value));
    case 1:
      return visitor(*std::get_if<1>(&value));
    case 2:
      return visitor(*std::get_if<2>(&value));
    default:
      return visitor(*std::get_if<3>(&value));
  }
}

struct ValueBound {
  std::size_t operator()(std::int64_t) const { return kIntegerChars; }
  std::size_t operator()(machine::TraceReal32) const { return kReal32Chars; }
  std::size_t operator()(std::string_view value) const { return json_string_bound(value); }
  std::size_t operator()(machine::TraceHex value) const { return 2 * value.bytes.size() + 2; }
};

struct ValueWriter {
  char* at;
  char* operator()(std::int64_t value) const { return write_integer(at, value); }
  char* operator()(machine::TraceReal32 value) const { return write_real32(at, value.bits); }
  char* operator()(std::string_view value) const { return write_json_string(at, value); }
  char* operator()(machine::TraceHex value) const { return write_hex_string(at, value.bytes); }
};

}  // namespace

std::string format_real32_portable(std::uint32_t bits) {
  char form[kReal32Chars];
  return std::string(form, write_real32_portable(form, bits));
}

std::string format_real32(std::uint32_t bits) {
  char form[kReal32Chars];
  return std::string(form, write_real32(form, bits));
}

std::size_t trace_line_bound(const machine::TraceEvent& event) {
  std::size_t bound = 5 + kIntegerChars + 6 + json_string_bound(event.event) + 1;
  for (const machine::TraceField& field : event.fields) {
    bound += 2 + json_string_bound(field.name) + visit_value(field, ValueBound{});
  }
  return bound;
}

char* write_trace_line(char* at, const machine::TraceEvent& event) {
  at = write_text(at, "{\"t\":");
  at = write_integer(at, event.time_us);
  at = write_text(at, ",\"ev\":");
  at = write_json_string(at, event.event);
  for (const machine::TraceField& field : event.fields) {
    *at++ = ',';
    at = write_json_string(at, field.name);
    *at++ = ':';
    at = visit_value(field, ValueWriter{at});
  }
  *at++ = '}';
  return at;
}

void append_trace_line(std::string& out, const machine::TraceEvent& event) {
  const std::size_t bound = trace_line_bound(event);
  // A line is made in place and appended whole: one call on the string for it.
  char line[512];
  if (bound <= sizeof line) {
    out.append(line, static_cast<std::size_t>(write_trace_line(line, event) - line));
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + bound);
  char* const begin = out.data() + start;
  out.resize(start + static_cast<std::size_t>(write_trace_line(begin, event) - begin));
}

std::string format_trace_line(const machine::TraceEvent& event) {
  std::string line;
  append_trace_line(line, event);
  return line;
}

}  // namespace drops::session
