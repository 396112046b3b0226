/*
 * Runs a callable on a pthread created with the requested stack size and joins it before
 * returning. A Job on the caller's stack carries the callable and an exception slot that runJob
 * fills. After the join, the caller rethrows that exception on its own thread.
 */
#include <pthread.h>

#include <exception>

#include "base/large_stack_thread.h"

namespace zelvora::base {
namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* runJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

bool runWithStack(std::size_t stackSize, const std::function<void()>& work) {
  Job job{&work, nullptr};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // The && short-circuits, so if the stack size is refused (for example, one below the system
  // minimum) no thread is started.
  const bool created =
      pthread_attr_setstacksize(&attr, stackSize) == 0 && pthread_create(&thread, &attr, runJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return false;
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

}  // namespace zelvora::base
