#include "host/terminal/console_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace drops::host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t open_converter(const char* to, const char* from) {
  const iconv_t converter = iconv_open(to, from);
  // Every glibc ships the CP932 table; without it the build host is broken.
  if (converter == kNoConverter) {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw std::runtime_error("iconv has no CP932 table");
  }
  return converter;
}

enum class Stop { kDone, kIncomplete, kInvalid };

// Converts as much of `input` as iconv takes, appending to `output`; `input` is left at
// the first byte not converted.
Stop convert(iconv_t converter, std::string_view& input, std::string& output) {
  char buffer[256];
  while (!input.empty()) {
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    const int error = errno;
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    input.remove_prefix(input.size() - in_left);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG) continue;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return error == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
  }
  return Stop::kDone;
}

}  // namespace

ConsoleEncoder::ConsoleEncoder() : converter_(open_converter("UTF-8", "CP932")) {}

ConsoleEncoder::~ConsoleEncoder() {
  iconv_close(static_cast<iconv_t>(converter_));
}

std::string ConsoleEncoder::feed(std::span<const std::uint8_t> bytes) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string_view input = pending_;
  std::string output;
  for (;;) {
    const Stop stop = convert(static_cast<iconv_t>(converter_), input, output);
    if (stop != Stop::kInvalid) break;
    output += kReplacement;
    input.remove_prefix(1);
  }
  pending_ = std::string(input);
  return output;
}

std::string ConsoleEncoder::finish() {
  std::string output;
  if (!pending_.empty()) output += kReplacement;
  pending_.clear();
  return output;
}

std::string to_utf8_cp932(std::span<const std::uint8_t> bytes) {
  ConsoleEncoder encoder;
  std::string output = encoder.feed(bytes);
  return output + encoder.finish();
}

std::optional<std::string> utf8_to_cp932(std::string_view text) {
  const iconv_t converter = open_converter("CP932", "UTF-8");
  std::string output;
  const Stop stop = convert(converter, text, output);
  iconv_close(converter);
  if (stop != Stop::kDone) return std::nullopt;
  return output;
}

}  // namespace drops::host
