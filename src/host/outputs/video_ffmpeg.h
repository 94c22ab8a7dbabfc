// The ffmpeg command-line tool as a child process: started without a shell, in a process
// group of its own (so that a Ctrl+C at the terminal reaches only drops, which then ends
// the recording properly), with /dev/null as its standard input. Its messages go to an
// unnamed temporary file and are said when it fails.
#pragma once

#include <sys/types.h>

#include <cstdio>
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

  // Runs `program` with `arguments` (without the program name). False with `error` when
  // it cannot be started.
  bool start(const std::string& program, const std::vector<std::string>& arguments,
             std::string& error);
  bool running() const { return pid_ > 0; }
  // Waits for it to end. False with `error` unless it exited with status 0.
  bool finish(std::string& error);

 private:
  pid_t pid_ = -1;
  std::FILE* messages_ = nullptr;  // its standard error
};

}  // namespace drops::host
