#include "lifetime/error_report.h"

#include <fmt/format.h>

#include "lifetime/messages.h"

namespace drops::lifetime {

std::string format_address(std::uint16_t segment, std::uint16_t offset) {
  return fmt::format("{:04X}:{:04X}", segment, offset);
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
