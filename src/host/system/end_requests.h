// SPDX-License-Identifier: MIT
// The ways a person or the system asks the process to end, given to one handler as signal
// numbers. POSIX: SIGINT, SIGTERM, SIGHUP and SIGQUIT, with SIGPIPE ignored (a closed
// output pipe is an error on the write). Windows: Ctrl+C and Ctrl+Break as SIGINT; closing
// the console, logging off and shutting down as SIGTERM.
#pragma once

namespace drops::host::system {

// The handler runs in a signal handler (POSIX) or on a thread of its own (Windows): it
// may only do what is async-signal-safe.
using EndHandler = void (*)(int signal_number);

// Installs `handler`; calls nest, the first one's handler staying until the last
// uninstall_end_handler, which puts back what was there before.
void install_end_handler(EndHandler handler);
void uninstall_end_handler();

// From now on a file that outgrows the process's size limit (ulimit -f) fails its write
// with EFBIG ("File too large"), as a full disk does, rather than ending the process by
// SIGXFSZ before it can say so or keep its other files. Nothing on Windows, which has no
// such limit.
void ignore_file_size_limit_signal();

// For the signals whose default ends the process (but SIGKILL, and those the program
// handles or ignores): `last_words` runs before the signal's own default ends it, as also
// at exit(). It must be async-signal-safe. Once for the process; nothing on Windows.
void install_last_words(void (*last_words)() noexcept);

// Ends the process as the request's own default would (a second request while the first is
// being handled): on POSIX as soon as the signal handler returns, on Windows at once.
// Async-signal-safe.
void end_process_now(int signal_number) noexcept;

}  // namespace drops::host::system
