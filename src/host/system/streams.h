// SPDX-License-Identifier: MIT
// The process's standard streams and the text written to them, as the host's system gives
// them: what kind of file each is, closed ones opened on the null device, and writes that
// go whole. On Windows the console's text goes out in UTF-16 (WriteConsoleW), so that the
// Japanese report shows whatever the console's code page, and redirected it is written in
// the console's code page where that has Japanese (in UTF-8 where not, or where chosen); the
// command line and the settings folder come in UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drops::host::system {

enum class StreamKind : std::uint8_t {
  kTerminal,  // a terminal or a console
  kFile,      // a regular file
  kPipe,      // a pipe or a FIFO
  kDevice,    // another character device (the null device)
  kFolder,
  kOther,  // a socket, a block device
  kClosed,
};

StreamKind stream_kind(int fd);
inline bool is_terminal(int fd) {
  return stream_kind(fd) == StreamKind::kTerminal;
}

// The width of the terminal on `fd` in columns; 0 when it is no terminal or does not say.
int terminal_columns(int fd);

// Whether the terminal on `fd` acts on escape sequences (ESC [ K erasing the rest of the
// line) rather than showing their characters: a POSIX terminal does; a Windows console does
// where it took virtual-terminal processing (Windows 10 1511 on) and draws no sequence as
// text. false when `fd` is no terminal.
bool terminal_takes_escapes(int fd);

// The null device's name, for opening.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so that the
// first file the run opens does not become one of them. On Windows the three are also put
// in binary mode: the bytes written are the bytes given, as on POSIX.
void open_closed_standard_streams();

// Writes all of `bytes` to `fd`, retrying interrupted writes. 0, or the error number of the
// write that failed (EPIPE for a reader that went away).
int write_all(int fd, std::string_view bytes);

// The bytes of text for a person on a redirected Windows stream.
enum class RedirectedText : std::uint8_t {
  // In the console's code page (the system's when there is no console) where that is
  // Shift-JIS (932) or UTF-8 (65001); in any other the Japanese text would be lost, so the
  // text is written in UTF-8, said once on standard error when the first character past
  // ASCII comes.
  kCodePage,
  kUtf8,  // in UTF-8, whatever the code page
};

// UTF-8 text for a person: to a Windows console in UTF-16, to a redirected Windows stream
// as `redirected` says; elsewhere as it is. 0 or the error number.
int write_text(int fd, std::string_view utf8,
               RedirectedText redirected = RedirectedText::kCodePage);

// The command line's arguments after the program's name, in UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The value of an environment variable, in UTF-8; nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace drops::host::system
