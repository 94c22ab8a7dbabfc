// SPDX-License-Identifier: MIT
#include "host/cli/input_file_refusals.h"

#include <utility>

#include "host/system/language.h"

namespace drops::host {

namespace {

std::string size_text(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

InputFileRead input_file_refused(std::string reason) {
  return {InputFileRead::Outcome::kRefused, {}, std::move(reason)};
}

std::string input_file_too_large(std::size_t most_bytes) {
  return tr_format("is larger than {}, too large for what it should hold", size_text(most_bytes));
}

}  // namespace drops::host
