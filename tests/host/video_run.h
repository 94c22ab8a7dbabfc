// SPDX-License-Identifier: MIT
// Runs the built drops (and ffmpeg's tools) for the recording tests: with a chosen
// environment, standard input from /dev/null, and the outputs kept.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace drops::host::testing {

struct Finished {
  int exit_code = -1;  // -1 after a signal
  std::string out;
  std::string err;
};

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process's environment without a display, with `replace` ("NAME=value") in place of
// any entry of the same name.
inline std::vector<std::string> test_environment(const std::vector<std::string>& replace = {}) {
  std::vector<std::string> environment;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = name_of(text);
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY") continue;
    bool replaced = false;
    for (const std::string& other : replace) replaced = replaced || name_of(other) == name;
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), replace.begin(), replace.end());
  return environment;
}

class Child {
 public:
  // Starts `argv` with standard output and error into the files `out_path`, `err_path`.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& out_path, const std::string& err_path)
      : out_path_(out_path), err_path_(err_path) {
    std::vector<std::string> words = argv, variables = environment;
    std::vector<char*> args, envp;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void signal(int signal_number) { ::kill(pid_, signal_number); }

  Finished wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    Finished finished;
    if (WIFEXITED(status)) finished.exit_code = WEXITSTATUS(status);
    finished.out = file_text(out_path_);
    finished.err = file_text(err_path_);
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
    return finished;
  }

 private:
  pid_t pid_ = -1;
  std::string out_path_, err_path_;
};

// Runs `argv` to its end; its outputs go through files named after `scratch_file` (a path
// in a scratch folder, without extension).
inline Finished run_to_end(const std::vector<std::string>& argv, const std::string& scratch_file,
                           const std::vector<std::string>& environment = test_environment()) {
  Child child(argv, environment, scratch_file + ".out", scratch_file + ".err");
  return child.wait();
}

}  // namespace drops::host::testing
