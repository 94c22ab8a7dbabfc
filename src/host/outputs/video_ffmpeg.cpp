#include "host/outputs/video_ffmpeg.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace drops::host {

namespace {

// The end of ffmpeg's messages that is said when it fails.
constexpr long kMostMessageBytes = 2000;

bool executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string last_messages(std::FILE* messages) {
  if (!messages) return {};
  std::fflush(messages);
  const long size = std::ftell(messages);
  if (size <= 0) return {};
  const long from = size > kMostMessageBytes ? size - kMostMessageBytes : 0;
  std::fseek(messages, from, SEEK_SET);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), messages));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string find_program_on_path(std::string_view name, std::string_view path_list) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path_list.find(':', from);
    std::string folder(
        path_list.substr(from, colon == std::string_view::npos ? colon : colon - from));
    if (folder.empty()) folder = ".";  // an empty entry is the current folder
    const std::string candidate = folder + "/" + std::string(name);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    from = colon + 1;
  }
}

FfmpegProcess::~FfmpegProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (messages_) std::fclose(messages_);
}

bool FfmpegProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error) {
  if (messages_) std::fclose(messages_);
  messages_ = std::tmpfile();
  if (!messages_) {
    error = fmt::format("ffmpeg: no temporary file for its messages: {}", std::strerror(errno));
    return false;
  }
  ::fcntl(::fileno(messages_), F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(messages_), 2);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaddset(&defaults, signal_number);
  }
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int result =
      ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    pid_ = -1;
    error = fmt::format("{}: cannot be started: {}", program, std::strerror(result));
    return false;
  }
  return true;
}

bool FfmpegProcess::finish(std::string& error) {
  if (pid_ <= 0) {
    error = "ffmpeg: not running";
    return false;
  }
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  pid_ = -1;
  if (waited < 0) {
    error = fmt::format("ffmpeg: {}", std::strerror(errno));
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const std::string how =
      WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                        : fmt::format("signal {}", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  const std::string messages = last_messages(messages_);
  error = fmt::format("ffmpeg failed ({}){}{}", how, messages.empty() ? "" : ": ", messages);
  return false;
}

}  // namespace drops::host
