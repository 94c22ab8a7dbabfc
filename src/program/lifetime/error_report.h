// SPDX-License-Identifier: MIT
// The report of a run-time error: its message, the module and the address of the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drops::lifetime {

// "SSSS:OOOO" in upper-case hexadecimal.
std::string format_address(std::uint16_t segment, std::uint16_t offset);

// The module name as the report shows it: 8 characters, blank-padded.
std::string padded_module_name(std::string_view name);

// The whole report for error `number`, in console bytes (Shift-JIS, CR LF line ends).
std::string error_report(int number, std::string_view module, std::uint16_t segment,
                         std::uint16_t offset);

}  // namespace drops::lifetime
