// SPDX-License-Identifier: MIT
#include "program/lifetime/error_report.h"

#include "program/lifetime/messages.h"

namespace drops::lifetime {

std::string format_address(std::uint16_t segment, std::uint16_t offset) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string address = "0000:0000";
  for (int digit = 0; digit < 4; ++digit) {
    address[3 - digit] = kDigits[(segment >> (4 * digit)) & 15];
    address[8 - digit] = kDigits[(offset >> (4 * digit)) & 15];
  }
  return address;
}

std::string padded_module_name(std::string_view name) {
  std::string padded(name.substr(0, 8));
  padded.resize(8, ' ');
  return padded;
}

std::string error_report(int number, std::string_view module, std::uint16_t segment,
                         std::uint16_t offset) {
  std::string report = "\r\n";
  report += message_for_error(number).shift_jis;
  report += "\r\n";
  report += kModulePrefix.shift_jis;
  report += padded_module_name(module);
  report += kAddressPrefix.shift_jis;
  report += format_address(segment, offset);
  report += "\r\n";
  return report;
}

}  // namespace drops::lifetime
