// SPDX-License-Identifier: MIT
#include "program/screen/strings.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "machine/machine.h"
#include "program/numeric/runtime_error.h"

namespace drops::screen {

namespace {

// Codes 256..11535 stand for the two-byte characters in Shift-JIS order, 188 to a lead
// byte: 81h..9Fh and E0h..FCh lead, 40h..7Eh and 80h..FCh follow.
constexpr std::int32_t kFirstDoubleByteCode = 256;
constexpr std::int32_t kLastCode = 11535;
constexpr std::int32_t kTrailBytesPerLead = 188;

std::vector<std::uint8_t> checked(std::span<const std::uint8_t> bytes) {
  // Every string of the program is far shorter; a longer one is a fault of the caller.
  if (bytes.size() > ByteString::kMaxLength) throw std::length_error("string over 65535 bytes");
  return {bytes.begin(), bytes.end()};
}

}  // namespace

ByteString::ByteString(std::string_view text)
    : bytes_(checked({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {}

ByteString::ByteString(std::span<const std::uint8_t> bytes) : bytes_(checked(bytes)) {}

void ByteString::set_bytes(std::vector<std::uint8_t> bytes) {
  if (bytes.size() > kMaxLength) throw std::length_error("string over 65535 bytes");
  bytes_ = std::move(bytes);
}

void StringSpace::discard_temporaries() {
  temporaries_ = 0;
  ++generation_;
}

std::uint32_t StringSpace::acquire() {
  if (temporaries_ >= kMaxTemporaries) throw RuntimeError{16};
  ++temporaries_;
  return generation_;
}

void StringSpace::release(std::uint32_t generation) {
  if (generation == generation_ && temporaries_ > 0) --temporaries_;
}

TemporaryString::TemporaryString(StringSpace& space, std::span<const std::uint8_t> bytes)
    : bytes_(checked(bytes)) {
  generation_ = space.acquire();
  space_ = &space;
}

TemporaryString::TemporaryString(TemporaryString&& other) noexcept
    : space_(std::exchange(other.space_, nullptr)),
      generation_(other.generation_),
      bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

TemporaryString& TemporaryString::operator=(TemporaryString&& other) noexcept {
  if (this != &other) {
    release();
    space_ = std::exchange(other.space_, nullptr);
    generation_ = other.generation_;
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

TemporaryString::~TemporaryString() {
  release();
}

void TemporaryString::release() {
  if (space_ != nullptr) std::exchange(space_, nullptr)->release(generation_);
}

std::span<const std::uint8_t> StringOperand::bytes() const {
  if (const auto* variable = std::get_if<const ByteString*>(&value_)) return (*variable)->bytes();
  return std::get<TemporaryString>(value_).bytes();
}

std::vector<std::uint8_t> StringOperand::take_bytes() {
  if (const auto* variable = std::get_if<const ByteString*>(&value_)) {
    const auto bytes = (*variable)->bytes();
    return {bytes.begin(), bytes.end()};
  }
  TemporaryString& temporary = std::get<TemporaryString>(value_);
  std::vector<std::uint8_t> bytes = std::move(temporary.bytes_);
  temporary.bytes_.clear();
  temporary.release();
  return bytes;
}

TemporaryString one_char_string(StringSpace& space, std::int32_t code) {
  machine::Machine& machine = space.machine();
  machine.charge(machine.costs().service_call);
  if (code < 0 || code > kLastCode) throw RuntimeError{5};
  if (code < kFirstDoubleByteCode) {
    const std::uint8_t byte = static_cast<std::uint8_t>(code);
    return TemporaryString(space, {&byte, 1});
  }
  const std::int32_t lead_index = (code - kFirstDoubleByteCode) / kTrailBytesPerLead;
  const std::int32_t trail_index = (code - kFirstDoubleByteCode) % kTrailBytesPerLead;
  std::int32_t lead = 0x81 + lead_index;
  if (lead >= 0xA0) lead += 0x40;
  std::int32_t trail = 0x40 + trail_index;
  if (trail >= 0x7F) trail += 1;
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
  return TemporaryString(space, bytes);
}

void assign_string(StringSpace& space, StringOperand source, ByteString& destination) {
  machine::Machine& machine = space.machine();
  machine.charge(machine.costs().service_call);
  destination.set_bytes(source.take_bytes());
}

bool strings_equal(StringSpace& space, StringOperand a, StringOperand b) {
  machine::Machine& machine = space.machine();
  machine.charge(machine.costs().service_call);
  // Byte by byte over the shorter length, then the lengths.
  const auto left = a.bytes();
  const auto right = b.bytes();
  const std::size_t shorter = std::min(left.size(), right.size());
  return std::equal(left.begin(), left.begin() + shorter, right.begin()) &&
         left.size() == right.size();
}

}  // namespace drops::screen
