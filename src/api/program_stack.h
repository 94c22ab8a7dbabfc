// A function run on a stack of its own, left at any point (suspend) and entered again
// where it was left (resume): the program's blocking thread of control, driven step by
// step by the session. Natively the stack is a fiber (ucontext) that the caller switches
// to and back from, on the caller's thread. In the web build it is the caller's own stack,
// unwound to the page and rewound by Asyncify; the page resumes it (web/drops_run.js).
#pragma once

#include <cstddef>
#include <functional>

#ifndef __EMSCRIPTEN__
#include <ucontext.h>
#endif

namespace drops::api {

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
#ifndef __EMSCRIPTEN__
  static void enter(unsigned high, unsigned low);
  // Switches from `from` to `to`, telling the address sanitizer whose stack runs next.
  void switch_to(ucontext_t& from, ucontext_t& to, bool to_body);

  void* stack_ = nullptr;  // mmap'd, with a guard page below it
  std::size_t stack_bytes_ = 0;
  ucontext_t caller_{};
  ucontext_t body_context_{};
  // The caller's stack as the address sanitizer knows it, for switching back.
  const void* caller_stack_bottom_ = nullptr;
  std::size_t caller_stack_size_ = 0;
  void* fake_stack_ = nullptr;
#endif
};

}  // namespace drops::api
