// SPDX-License-Identifier: MIT
// Byte strings with a 16-bit length, the temporaries that string services return, and the
// operations that consume them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace drops::machine {
class Machine;
}

namespace drops::screen {

// A string value: a variable's or a constant's bytes, at most 65535 of them.
class ByteString {
 public:
  static constexpr std::size_t kMaxLength = 0xFFFF;

  ByteString() = default;
  // A constant of the program: its bytes as written (Shift-JIS where not ASCII).
  explicit ByteString(std::string_view text);
  explicit ByteString(std::span<const std::uint8_t> bytes);

  std::uint16_t length() const { return static_cast<std::uint16_t>(bytes_.size()); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  void set_bytes(std::vector<std::uint8_t> bytes);
  bool operator==(const ByteString&) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Counts the temporaries alive at once; a service result past the 20th raises
// RuntimeError{16}.
class StringSpace {
 public:
  static constexpr int kMaxTemporaries = 20;

  explicit StringSpace(machine::Machine& machine) : machine_(machine) {}
  StringSpace(const StringSpace&) = delete;
  StringSpace& operator=(const StringSpace&) = delete;

  machine::Machine& machine() { return machine_; }
  int temporaries() const { return temporaries_; }
  // The run-time error stop forgets what the interrupted statement left behind;
  // temporaries still alive then release nothing when they go.
  void discard_temporaries();

 private:
  friend class TemporaryString;
  std::uint32_t acquire();  // the generation the temporary belongs to
  void release(std::uint32_t generation);

  machine::Machine& machine_;
  int temporaries_ = 0;
  std::uint32_t generation_ = 0;
};

// What a string service returns: a temporary holding one of the 20 places until an
// assignment or a comparison consumes it, or the shared empty string, which holds none.
class TemporaryString {
 public:
  TemporaryString() = default;  // the shared empty string
  // Takes a place in `space`; RuntimeError{16} when all 20 are taken.
  TemporaryString(StringSpace& space, std::span<const std::uint8_t> bytes);
  TemporaryString(TemporaryString&& other) noexcept;
  TemporaryString& operator=(TemporaryString&& other) noexcept;
  ~TemporaryString();

  bool holds_place() const { return space_ != nullptr; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint16_t length() const { return static_cast<std::uint16_t>(bytes_.size()); }

 private:
  friend class StringOperand;
  void release();

  StringSpace* space_ = nullptr;
  std::uint32_t generation_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// An operand of assign_string and strings_equal: a variable, read in place, or a
// temporary, consumed by the operation.
class StringOperand {
 public:
  StringOperand(const ByteString& variable) : value_(&variable) {}              // NOLINT: implicit
  StringOperand(TemporaryString&& temporary) : value_(std::move(temporary)) {}  // NOLINT
  std::span<const std::uint8_t> bytes() const;
  // The bytes, moved out of a temporary (which gives up its place) or copied.
  std::vector<std::uint8_t> take_bytes();

 private:
  std::variant<const ByteString*, TemporaryString> value_;
};

// A temporary holding the character of `code`: 0..255 one byte, 256..11535 a two-byte
// (Shift-JIS) character; other codes raise RuntimeError{5}.
TemporaryString one_char_string(StringSpace& space, std::int32_t code);

// The destination takes the source's value; a temporary source is consumed.
void assign_string(StringSpace& space, StringOperand source, ByteString& destination);

// Same length and the same bytes; temporaries among a and b are consumed.
bool strings_equal(StringSpace& space, StringOperand a, StringOperand b);

}  // namespace drops::screen
