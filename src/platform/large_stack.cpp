// runOnLargeStack (see large_stack.h).
#include "platform/large_stack.h"

#include <pthread.h>

namespace halvik {

namespace {

struct Job {
  // Borrowed, like the Job itself: both outlive the thread because runOnLargeStack joins it before
  // returning.
  const std::function<int()>* work;
  int result = 0;
};

void* runJob(void* argument) {
  auto* job = static_cast<Job*>(argument);
  job->result = (*job->work)();
  return nullptr;
}

}  // namespace

int runOnLargeStack(const std::function<int()>& work, size_t stackBytes) {
  Job job{&work};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return work();
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(&thread, &attributes, runJob, &job) == 0;
  pthread_attr_destroy(&attributes);
  // Nothing has run yet if the size was refused (say, below the system's minimum) or
  // pthread_create failed, so work still runs just once.
  if (!started) return work();
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace halvik
