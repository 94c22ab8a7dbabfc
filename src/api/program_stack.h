// A function run on a stack of its own, left at any point (suspend) and entered again
// where it was left (resume): the program's blocking thread of control, driven step by
// step by a front end. Natively the stack is a thread that takes turns with its caller,
// so only one of them runs at a time. In the web build it is the caller's own stack,
// unwound to the page and rewound by Asyncify; the page resumes it (web/drops_run.js).
#pragma once

#include <functional>

#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace drops::api {

class ProgramStack {
 public:
  enum class Step { kSuspended, kFinished, kResumedByHost };

  explicit ProgramStack(std::function<void()> body) : body_(std::move(body)) {}
  // The body must have finished (or never started).
  ~ProgramStack();
  ProgramStack(const ProgramStack&) = delete;
  ProgramStack& operator=(const ProgramStack&) = delete;

  // Runs the body, from its start or from where it suspended, until it suspends again or
  // returns. In the web build a suspended body is resumed by the page instead:
  // kResumedByHost says so.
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
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  bool body_turn_ = false;  // whose turn it is: the body's thread or the caller's
  std::thread thread_;
#endif
};

}  // namespace drops::api
