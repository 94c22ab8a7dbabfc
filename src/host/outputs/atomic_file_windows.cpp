// SPDX-License-Identifier: MIT
// The Windows side of the output files: a temporary in the target's folder, marked to be
// deleted when its handle closes (so that a process ended by any means leaves nothing),
// unmarked once it is complete and flushed, and given the target's name by ReplaceFileW
// (which keeps the replaced file's attributes and security) or MoveFileExW for a new one.
#include "host/outputs/atomic_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "host/outputs/output_messages.h"
#include "host/system/language.h"
#include "host/system/paths.h"
#include "host/system/wide.h"

namespace drops::host {

namespace {

int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

std::wstring wide(const std::string& path) {
  return system::path_from_utf8(path).native();
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = system::path_from_utf8(path).parent_path();
  return parent.empty() ? std::string(".") : system::path_to_utf8(parent);
}

// The path a handle's file has, its links followed, without the "\\?\" in front.
std::string final_path(HANDLE handle, const std::string& fallback) {
  wchar_t buffer[32768];
  const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 32768) return fallback;
  std::wstring_view text(buffer, length);
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    return system::to_utf8(L"\\\\" + std::wstring(text.substr(8)));
  }
  if (text.starts_with(L"\\\\?\\")) text.remove_prefix(4);
  return system::to_utf8(text);
}

// A write stream on `handle`, which it then owns; none, with `error` and the handle closed,
// when the stream cannot be made.
std::FILE* stream_on(HANDLE handle, const std::string& path, std::string& error) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = output_error(path, EMFILE);
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (!stream) {
    error = output_error(path, errno);
    _close(fd);
  }
  return stream;
}

bool mark_for_deletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// A short name for a temporary in `folder`, whatever the length of the target's name, that
// no one else can guess (64 random bits), so that no one sharing the folder can take it
// first.
std::string temporary_name(const std::string& folder) {
  std::random_device source;
  const std::uint64_t bits = static_cast<std::uint64_t>(source()) << 32 | source();
  return fmt::format("{}\\.drops-{:016x}.tmp", folder, bits);
}

// A new temporary in `folder`, to be deleted when its handle closes; INVALID_HANDLE_VALUE
// with `error_code` when none can be made.
HANDLE create_temporary(const std::string& folder, std::string& name, DWORD& error_code) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporary_name(folder);
    const HANDLE handle =
        CreateFileW(wide(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error_code = GetLastError();
      if (error_code == ERROR_FILE_EXISTS || error_code == ERROR_ALREADY_EXISTS) continue;
      return handle;
    }
    if (!mark_for_deletion(handle, true)) {
      // Without the mark the file is removed by hand on every way out but a killed process.
    }
    return handle;
  }
  error_code = ERROR_FILE_EXISTS;
  return INVALID_HANDLE_VALUE;
}

std::string lower(std::string text) {
  std::wstring name = system::to_wide(text);
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return system::to_utf8(name);
}

// Where `path` leads: "-", a device or pipe to stream to, or the regular (or new) file
// found by following its links. Nothing, with `error`, when the path cannot be looked at.
std::optional<OutputTarget> locate(const std::string& path, std::string& error, bool& is_folder) {
  is_folder = false;
  if (path == "-") return OutputTarget{OutputKind::kStandardOutput, path, path};
  const HANDLE handle =
      CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(handle);
    std::optional<OutputTarget> target;
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
      target = OutputTarget{OutputKind::kStream, path, "device:" + lower(final_path(handle, path))};
    } else {
      BY_HANDLE_FILE_INFORMATION information{};
      GetFileInformationByHandle(handle, &information);
      is_folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      target =
          OutputTarget{OutputKind::kFile, final_path(handle, path),
                       fmt::format("{}:{}", information.dwVolumeSerialNumber,
                                   (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                                       information.nFileIndexLow)};
    }
    CloseHandle(handle);
    return target;
  }
  const DWORD failure = GetLastError();
  if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND) {
    error = output_error(path, error_number(failure));
    return std::nullopt;
  }
  std::error_code failed;
  const std::filesystem::path whole =
      std::filesystem::absolute(system::path_from_utf8(path), failed).lexically_normal();
  return OutputTarget{OutputKind::kFile, path,
                      "new:" + lower(failed ? path : system::path_to_utf8(whole))};
}

}  // namespace

std::optional<OutputTarget> resolve_output_path(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "an output path is empty";
    return std::nullopt;
  }
  bool is_folder = false;
  std::optional<OutputTarget> target = locate(path, error, is_folder);
  if (!target || target->kind == OutputKind::kStandardOutput) return target;
  if (is_folder) {
    error = tr_format("{}: is a folder", shown_output_path(path));
    return std::nullopt;
  }
  if (target->kind == OutputKind::kStream) return target;
  const DWORD attributes = GetFileAttributesW(wide(target->path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    error = output_error(path, EACCES);
    return std::nullopt;
  }
  const std::string folder = folder_of(target->path);
  const DWORD folder_attributes = GetFileAttributesW(wide(folder).c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
    error = tr_format("{}: folder {}: {}", shown_output_path(path), shown_output_path(folder),
                      error_text(error_number(GetLastError())));
    return std::nullopt;
  }
  if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = tr_format("{}: {} is not a folder", shown_output_path(path), shown_output_path(folder));
    return std::nullopt;
  }
  // Whether a file can be made there, tried with a temporary that goes at once.
  std::string name;
  DWORD failure = 0;
  const HANDLE probe = create_temporary(folder, name, failure);
  if (probe == INVALID_HANDLE_VALUE) {
    error = tr_format("{}: folder {} is not writable", shown_output_path(path),
                      shown_output_path(folder));
    return std::nullopt;
  }
  CloseHandle(probe);
  DeleteFileW(wide(name).c_str());
  return target;
}

bool AtomicFile::open(const std::string& path, std::string& error) {
  abandon();
  unnamed_ = false;
  temporary_.clear();
  failure_ = 0;
  if (all_abandoned_.load()) {
    error = tr_format("{}: not written, as the run gave up its outputs", shown_output_path(path));
    return false;
  }
  bool is_folder = false;
  const std::optional<OutputTarget> target = locate(path, error, is_folder);
  if (!target) return false;
  kind_ = target->kind;
  path_ = path;
  target_ = target->path;
  if (kind_ != OutputKind::kFile) return open_stream(*target, error);
  if (system::path_from_utf8(target_).filename().empty() || is_folder) {
    error = tr_format("{}: not a file name", shown_output_path(path));
    return false;
  }
  return open_named(folder_of(target_), error);
}

bool AtomicFile::open_named(const std::string& folder, std::string& error) {
  std::string name;
  DWORD failure = 0;
  const HANDLE handle = create_temporary(folder, name, failure);
  if (handle == INVALID_HANDLE_VALUE) {
    error = output_error(path_, error_number(failure));
    return false;
  }
  stream_ = stream_on(handle, path_, error);
  if (!stream_) return false;
  temporary_ = name;
  return true;
}

bool AtomicFile::open_stream(const OutputTarget& target, std::string& error) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (target.kind == OutputKind::kStandardOutput) {
    const HANDLE own = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    if (own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &handle, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      handle = INVALID_HANDLE_VALUE;
    }
  } else {
    handle = CreateFileW(wide(target.path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = output_error(path_, error_number(GetLastError()));
    return false;
  }
  stream_ = stream_on(handle, path_, error);
  if (!stream_) return false;
  temporary_ = target.path;
  return true;
}

// Gives the closed, complete temporary the target's name.
bool AtomicFile::put_in_place(int& failure) {
  const std::wstring from = wide(temporary_);
  const std::wstring to = wide(target_);
  const DWORD attributes = GetFileAttributesW(to.c_str());
  bool done = false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    done = ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                        nullptr) != 0;
  }
  // A new file, or one that ReplaceFileW cannot take the place of (another file system).
  if (!done) {
    done = MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!done) {
    failure = error_number(GetLastError());
    DeleteFileW(from.c_str());
  }
  return done;
}

void AtomicFile::start_writeback() {
  // The commit's FlushFileBuffers writes what is left; Windows starts lazy writes itself.
}

bool AtomicFile::commit(std::string& error) {
  const std::optional<int> flushed = flush_for_commit(error);
  if (!flushed) return false;
  int failure = *flushed;
  if (kind_ == OutputKind::kFile) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    if (!failure && !FlushFileBuffers(handle)) failure = error_number(GetLastError());
    if (!failure) mark_for_deletion(handle, false);
  }
  if (std::fclose(stream_) != 0 && !failure) failure = errno ? errno : EIO;
  stream_ = nullptr;
  if (kind_ == OutputKind::kFile) {
    if (!failure) {
      put_in_place(failure);
    } else {
      DeleteFileW(wide(temporary_).c_str());
    }
  }
  if (failure) {
    error = output_error(path_, failure);
    return false;
  }
  ++committed_;
  return true;
}

void AtomicFile::abandon() {
  if (!stream_) return;
  std::fclose(stream_);  // a marked temporary goes with its handle
  stream_ = nullptr;
  if (kind_ == OutputKind::kFile) DeleteFileW(wide(temporary_).c_str());
}

// The temporaries are marked to be deleted when their handles close, which the end of the
// process does however it comes.
void AtomicFile::abandon_all_from_signal() noexcept {}

}  // namespace drops::host
