// SPDX-License-Identifier: MIT
#include "session/program_stack.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Unwinds the stack to the page, which keeps the function that rewinds it (Asyncify).
EM_JS(void, drops_web_suspend, (),
      { return Asyncify.handleSleep(function(wake_up) { Module["dropsResume"] = wake_up; }); });
#elif defined(DROPS_BOOST_CONTEXT)
#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/detail/fcontext.hpp>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DROPS_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DROPS_ASAN_FIBERS 1
#endif
#endif
#ifdef DROPS_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace drops::session {

#ifdef __EMSCRIPTEN__

ProgramStack::ProgramStack(std::function<void()> body) : body_(std::move(body)) {}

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

#elif defined(DROPS_BOOST_CONTEXT)

namespace fcontext = boost::context::detail;

struct ProgramStack::Transfer : fcontext::transfer_t {};

namespace {

// The program's deepest calls need far less; pages are only backed once touched.
constexpr std::size_t kStackBytes = std::size_t{8} << 20;

}  // namespace

ProgramStack::ProgramStack(std::function<void()> body) : body_(std::move(body)) {}

ProgramStack::~ProgramStack() {
  if (stack_) ::munmap(stack_, stack_bytes_);
}

void ProgramStack::enter(Transfer transfer) {
  auto* self = static_cast<ProgramStack*>(transfer.data);
  self->caller_context_ = transfer.fctx;
#ifdef DROPS_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &self->caller_stack_bottom_, &self->caller_stack_size_);
#endif
  self->body_();
  self->finished_ = true;
#ifdef DROPS_ASAN_FIBERS
  // This stack is left for good: nothing of it needs keeping.
  __sanitizer_start_switch_fiber(nullptr, self->caller_stack_bottom_, self->caller_stack_size_);
#endif
  fcontext::jump_fcontext(self->caller_context_, nullptr);
  std::abort();  // a finished body is never entered again
}

void ProgramStack::jump(bool to_body) {
#ifdef DROPS_ASAN_FIBERS
  void* fake_stack = nullptr;
  const std::size_t page = static_cast<std::size_t>(::getpagesize());
  if (to_body) {
    __sanitizer_start_switch_fiber(&fake_stack, static_cast<char*>(stack_) + page,
                                   stack_bytes_ - page);
  } else {
    __sanitizer_start_switch_fiber(&fake_stack, caller_stack_bottom_, caller_stack_size_);
  }
#endif
  if (to_body) {
    body_context_ = fcontext::jump_fcontext(body_context_, this).fctx;
  } else {
    caller_context_ = fcontext::jump_fcontext(caller_context_, nullptr).fctx;
  }
#ifdef DROPS_ASAN_FIBERS
  if (to_body) {
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
  } else {
    __sanitizer_finish_switch_fiber(fake_stack, &caller_stack_bottom_, &caller_stack_size_);
  }
#endif
}

ProgramStack::Step ProgramStack::resume() {
  if (finished_) return Step::kFinished;
  if (!started_) {
    const std::size_t page = static_cast<std::size_t>(::getpagesize());
    stack_bytes_ = kStackBytes + page;
    stack_ = ::mmap(nullptr, stack_bytes_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack_ == MAP_FAILED) {
      stack_ = nullptr;
      throw std::bad_alloc();
    }
    ::mprotect(stack_, page, PROT_NONE);  // a guard page: an overflow faults at once
    // The stack grows down from its top.
    body_context_ =
        fcontext::make_fcontext(static_cast<char*>(stack_) + stack_bytes_, kStackBytes,
                                [](fcontext::transfer_t transfer) { enter(Transfer{transfer}); });
    started_ = true;  // only once there is a stack to enter (a failed start may be retried)
  }
  jump(/*to_body=*/true);
  return finished_ ? Step::kFinished : Step::kSuspended;
}

void ProgramStack::suspend() {
  jump(/*to_body=*/false);
}

#else

ProgramStack::ProgramStack(std::function<void()> body) : body_(std::move(body)) {}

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

}  // namespace drops::session
