// The ffmpeg command-line tool as a child process: started without a shell, in a process
// group of its own (so that a Ctrl+C at the terminal reaches only drops, which then ends
// the recording properly), fed through a pipe on its standard input. Its messages go to
// an unnamed temporary file and are said when it fails.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drops::host {

// The executable file `name` in the first folder of `path_list` (a PATH value) that has
// one, or "" when none does.
std::string find_program_on_path(std::string_view name, std::string_view path_list);

class FfmpegProcess {
 public:
  FfmpegProcess() = default;
  // A process still running is stopped (killed and waited for).
  ~FfmpegProcess();
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;

  // Runs `program` with `arguments` (without the program name). With `input_pipe` its
  // standard input is a pipe that write_input() fills, otherwise /dev/null. False with
  // `error` when it cannot be started.
  bool start(const std::string& program, const std::vector<std::string>& arguments, bool input_pipe,
             std::string& error);
  // False once the process no longer reads (it failed); finish() then says why.
  bool write_input(std::span<const std::uint8_t> bytes);
  // Ends its input and waits for it. False with `error` unless it exited with status 0.
  bool finish(std::string& error);

 private:
  void close_input();

  pid_t pid_ = -1;
  int input_ = -1;                 // our end of its standard input
  std::FILE* messages_ = nullptr;  // its standard error
  bool broken_ = false;
};

}  // namespace drops::host
