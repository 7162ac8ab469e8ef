// Threads with a chosen stack size and, where the process may have it, real-time priority.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace orvx {

struct ThreadHandle {
  pthread_t thread{};
  bool running = false;
};

// Starts `body` on a new thread with `stackSize` bytes of stack and tries to give it the highest
// real-time priority (SCHED_FIFO); without the privilege the thread runs at normal priority.
// Returns false (and leaves `handle` not running) when the thread could not be created.
bool startThread(ThreadHandle& handle, size_t stackSize, std::function<void()> body);

// Waits for the thread to end; does nothing for a handle that is not running.
void joinThread(ThreadHandle& handle);

// Tries to raise the calling thread to real-time priority; returns true when it got it.
bool raiseToRealtimePriority();

}  // namespace orvx
