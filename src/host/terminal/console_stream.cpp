// SPDX-License-Identifier: MIT
#include "host/terminal/console_stream.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "host/system/streams.h"

namespace drops::host {

namespace {

constexpr std::uint8_t kEscape = 0x1B;

}  // namespace

ConsoleStream::ConsoleStream(ConsoleEncoding encoding, bool drop_escape_sequences, int fd)
    : encoding_(encoding), drop_escape_sequences_(drop_escape_sequences), fd_(fd) {
  if (encoding_ != ConsoleEncoding::kShiftJis) encoder_ = std::make_unique<ConsoleEncoder>();
}

std::string ConsoleStream::convert(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> kept;
  kept.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) {
    if (!drop_escape_sequences_) {
      kept.push_back(byte);
      continue;
    }
    switch (state_) {
      case State::kText:
        if (byte == kEscape) {
          state_ = State::kEscape;
        } else {
          kept.push_back(byte);
        }
        break;
      case State::kEscape:
        // ESC [ opens a sequence; any other byte after ESC is shown as it is.
        state_ = byte == '[' ? State::kSequence : State::kText;
        if (state_ == State::kText) kept.push_back(byte);
        break;
      case State::kSequence:
        if (byte >= 0x40 && byte <= 0x7E) state_ = State::kText;  // the final byte
        break;
    }
  }
  if (!encoder_) return std::string(kept.begin(), kept.end());
  return encoder_->feed(kept);
}

void ConsoleStream::write(std::span<const std::uint8_t> bytes) {
  put(convert(bytes));
}

void ConsoleStream::finish() {
  if (encoder_) put(encoder_->finish());
}

void ConsoleStream::put(const std::string& text) {
  if (!text.empty()) at_line_start_ = text.back() == '\n';
  if (broken_ || text.empty()) return;
  // UTF-8 is text for a person (a Windows console takes it in UTF-16); Shift-JIS is bytes.
  const int error = !encoder_ ? system::write_all(fd_, text)
                              : system::write_text(fd_, text,
                                                   encoding_ == ConsoleEncoding::kUtf8
                                                       ? system::RedirectedText::kUtf8
                                                       : system::RedirectedText::kCodePage);
  if (error != 0) {
    // A closed pipe or a full disk: the run goes on without its output.
    broken_ = true;
    if (error != EPIPE) failure_ = error;
  }
}

}  // namespace drops::host
