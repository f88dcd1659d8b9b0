/*
 * Starts detached pthreads, handing the function and its argument over in a heap block that the
 * new thread frees. No thread is joined here, and the function's end simply ends the thread.
 */
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "pm/dos.h"
#include "pm/doserr.h"

namespace {

struct Start {
  PFNTHREAD fn;
  void* arg;
};

std::atomic<TID> g_next_tid{2};  // 1 is the process's first thread

void* Run(void* p) {
  Start start = *static_cast<Start*>(p);
  // Freed before the call, so the block is released even if fn never returns.
  delete static_cast<Start*>(p);
  start.fn(start.arg);
  return nullptr;
}

}  // namespace

APIRET APIENTRY DosCreateThread(PTID tid, PFNTHREAD fn, void* arg, ULONG flags, ULONG stack_size) {
  if (fn == nullptr || flags != 0) return ERROR_INVALID_PARAMETER;
  auto* start = new (std::nothrow) Start{fn, arg};
  if (start == nullptr) return ERROR_NOT_ENOUGH_MEMORY;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete start;
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // Smaller requests, zero included, are raised to kMinThreadStack.
  size_t size = stack_size < kMinThreadStack ? kMinThreadStack : stack_size;
  pthread_attr_setstacksize(&attr, size);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, Run, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Run never started, so the block still belongs to this call.
    delete start;
    return rc == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_NOT_ENOUGH_MEMORY;
  }
  if (tid != nullptr) *tid = g_next_tid.fetch_add(1);
  return NO_ERROR;
}
