// SPDX-License-Identifier: MIT
// A function run on a stack of its own, left at any point (suspend) and entered again
// where it was left (resume): the program's blocking thread of control, driven step by
// step by the session. Natively the stack is a fiber (Boost.Context) that the caller
// switches to and back from, on the caller's thread; where Boost.Context is not built in (a
// cross build of the core alone) it is a thread that takes turns with the caller, never
// both running at once. In the web build it is the caller's own stack, unwound to the page
// and rewound by Asyncify; the page resumes it (web/drops_run.js).
#pragma once

#include <cstddef>
#include <functional>

#if !defined(__EMSCRIPTEN__) && !defined(DROPS_BOOST_CONTEXT)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace drops::session {

class ProgramStack {
 public:
  enum class Step { kSuspended, kFinished, kResumedByHost };

  explicit ProgramStack(std::function<void()> body);
  // The body must have finished (or never started): its objects live on this stack.
  ~ProgramStack();
  ProgramStack(const ProgramStack&) = delete;
  ProgramStack& operator=(const ProgramStack&) = delete;

  // Runs the body, from its start or from where it suspended, until it suspends again or
  // returns. In the web build a suspended body is resumed by the page instead:
  // kResumedByHost says so. The body must not let an exception out.
  Step resume();
  // Called by the body: back to the caller of resume().
  void suspend();

  bool started() const { return started_; }
  bool finished() const { return finished_; }

 private:
  std::function<void()> body_;
  bool started_ = false;
  bool finished_ = false;
#if defined(DROPS_BOOST_CONTEXT)
  struct Transfer;
  static void enter(Transfer transfer);
  // Jumps to the other side, telling the address sanitizer whose stack runs next.
  void jump(bool to_body);

  void* stack_ = nullptr;  // mmap'd, with a guard page below it
  std::size_t stack_bytes_ = 0;
  void* body_context_ = nullptr;    // where the body goes on (a Boost.Context fcontext)
  void* caller_context_ = nullptr;  // where the caller goes on
  // The caller's stack as the address sanitizer knows it, for switching back (kept in
  // every build, used only in a sanitized one).
  [[maybe_unused]] const void* caller_stack_bottom_ = nullptr;
  [[maybe_unused]] std::size_t caller_stack_size_ = 0;
#elif !defined(__EMSCRIPTEN__)
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  bool body_turn_ = false;  // whose turn it is: the body's thread or the caller's
  std::thread thread_;
#endif
};

}  // namespace drops::session
