#include "api/program_stack.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Unwinds the stack to the page, which keeps the function that rewinds it (Asyncify).
EM_JS(void, drops_web_suspend, (),
      { return Asyncify.handleSleep(function(wake_up) { Module["dropsResume"] = wake_up; }); });
#endif

namespace drops::api {

#ifdef __EMSCRIPTEN__

ProgramStack::~ProgramStack() = default;

ProgramStack::Step ProgramStack::resume() {
  if (finished_) return Step::kFinished;
  if (started_) return Step::kResumedByHost;
  started_ = true;
  body_();  // when the body suspends, Asyncify unwinds through here to the page
  finished_ = true;
  return Step::kFinished;
}

void ProgramStack::suspend() {
  drops_web_suspend();
}

#else

ProgramStack::~ProgramStack() {
  if (thread_.joinable()) thread_.join();
}

ProgramStack::Step ProgramStack::resume() {
  std::unique_lock lock(mutex_);
  if (finished_) return Step::kFinished;
  if (!started_) {
    started_ = true;
    thread_ = std::thread([this] {
      {
        std::unique_lock body_lock(mutex_);
        turn_changed_.wait(body_lock, [this] { return body_turn_; });
      }
      body_();
      {
        const std::lock_guard body_lock(mutex_);
        finished_ = true;
        body_turn_ = false;
      }
      turn_changed_.notify_all();
    });
  }
  body_turn_ = true;
  turn_changed_.notify_all();
  turn_changed_.wait(lock, [this] { return !body_turn_; });
  return finished_ ? Step::kFinished : Step::kSuspended;
}

void ProgramStack::suspend() {
  std::unique_lock lock(mutex_);
  body_turn_ = false;
  turn_changed_.notify_all();
  turn_changed_.wait(lock, [this] { return body_turn_; });
}

#endif

}  // namespace drops::api
