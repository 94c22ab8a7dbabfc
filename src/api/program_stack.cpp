#include "api/program_stack.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Unwinds the stack to the page, which keeps the function that rewinds it (Asyncify).
EM_JS(void, drops_web_suspend, (),
      { return Asyncify.handleSleep(function(wake_up) { Module["dropsResume"] = wake_up; }); });
#else
#include <sys/mman.h>
#include <unistd.h>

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

namespace drops::api {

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

#else

namespace {

// The program's deepest calls need far less; pages are only backed once touched.
constexpr std::size_t kStackBytes = std::size_t{8} << 20;

}  // namespace

ProgramStack::ProgramStack(std::function<void()> body) : body_(std::move(body)) {}

ProgramStack::~ProgramStack() {
  if (stack_) ::munmap(stack_, stack_bytes_);
}

void ProgramStack::enter(unsigned high, unsigned low) {
  auto* self = reinterpret_cast<ProgramStack*>((static_cast<std::uintptr_t>(high) << 32) |
                                               static_cast<std::uintptr_t>(low));
#ifdef DROPS_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &self->caller_stack_bottom_, &self->caller_stack_size_);
#endif
  self->body_();
  self->finished_ = true;
#ifdef DROPS_ASAN_FIBERS
  // This stack is left for good: nothing of it needs keeping.
  __sanitizer_start_switch_fiber(nullptr, self->caller_stack_bottom_, self->caller_stack_size_);
#endif
  ::setcontext(&self->caller_);
  std::abort();  // setcontext returns only on failure
}

void ProgramStack::switch_to(ucontext_t& from, ucontext_t& to, bool to_body) {
#ifdef DROPS_ASAN_FIBERS
  void* fake_stack = nullptr;
  if (to_body) {
    __sanitizer_start_switch_fiber(&fake_stack, static_cast<char*>(stack_) + ::getpagesize(),
                                   stack_bytes_ - ::getpagesize());
  } else {
    __sanitizer_start_switch_fiber(&fake_stack, caller_stack_bottom_, caller_stack_size_);
  }
  ::swapcontext(&from, &to);
  if (to_body) {
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
  } else {
    __sanitizer_finish_switch_fiber(fake_stack, &caller_stack_bottom_, &caller_stack_size_);
  }
#else
  (void)to_body;
  ::swapcontext(&from, &to);
#endif
}

ProgramStack::Step ProgramStack::resume() {
  if (finished_) return Step::kFinished;
  if (!started_) {
    started_ = true;
    const std::size_t page = static_cast<std::size_t>(::getpagesize());
    stack_bytes_ = kStackBytes + page;
    stack_ = ::mmap(nullptr, stack_bytes_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack_ == MAP_FAILED) {
      stack_ = nullptr;
      throw std::bad_alloc();
    }
    ::mprotect(stack_, page, PROT_NONE);  // a guard page: an overflow faults at once
    ::getcontext(&body_context_);
    body_context_.uc_stack.ss_sp = static_cast<char*>(stack_) + page;
    body_context_.uc_stack.ss_size = kStackBytes;
    body_context_.uc_link = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    ::makecontext(&body_context_, reinterpret_cast<void (*)()>(&ProgramStack::enter), 2,
                  static_cast<unsigned>(address >> 32), static_cast<unsigned>(address));
  }
  switch_to(caller_, body_context_, /*to_body=*/true);
  return finished_ ? Step::kFinished : Step::kSuspended;
}

void ProgramStack::suspend() {
  switch_to(body_context_, caller_, /*to_body=*/false);
}

#endif

}  // namespace drops::api
