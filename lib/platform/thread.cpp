/*
 * Starts pthreads with a chosen stack size and joins them. The body is handed to the new thread as
 * a heap copy that the thread owns. Each new thread first tries to switch itself to the highest
 * SCHED_FIFO priority, then runs its body.
 */
#include "platform/thread.h"

#include <sched.h>

#include <algorithm>
#include <memory>

namespace orvx {
namespace {

void* runBody(void* argument) {
  // Takes ownership of the copy made by startThread, so the copy is freed when the body returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  raiseToRealtimePriority();
  (*body)();
  return nullptr;
}

}  // namespace

bool raiseToRealtimePriority() {
  sched_param parameter{};
  parameter.sched_priority = sched_get_priority_max(SCHED_FIFO);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

bool startThread(ThreadHandle& handle, size_t stackSize, std::function<void()> body) {
  handle.running = false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  stackSize = std::max(stackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
  pthread_attr_setstacksize(&attributes, stackSize);
  auto* owned = new std::function<void()>(std::move(body));
  const int result = pthread_create(&handle.thread, &attributes, runBody, owned);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    // The thread never started, so runBody will not free the copy; it is freed here instead.
    delete owned;
    return false;
  }
  handle.running = true;
  return true;
}

void joinThread(ThreadHandle& handle) {
  if (!handle.running) return;
  pthread_join(handle.thread, nullptr);
  handle.running = false;
}

}  // namespace orvx
