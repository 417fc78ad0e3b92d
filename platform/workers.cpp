#include "platform/workers.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/runtime.h"

namespace rt {

namespace {
// Under a limit on address space (ulimit -v), every thread's stack comes
// out of it whether the thread uses it or not, and a thread that starts
// can leave the work itself too little: the threads take at most a
// quarter of what is left.
unsigned ThreadsTheAddressSpaceAllows(unsigned wanted) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  std::size_t stack = 8u << 20;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t used = 0;  // the address space taken now
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) == 1) used = pages * page;
    std::fclose(f);
  }
  const uint64_t left = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
  return static_cast<unsigned>(std::min<uint64_t>(wanted, left / 4 / (stack + page)));
}

std::atomic<long> g_refuseFrom{0};  // the start from which threads are refused, 0: none
std::atomic<long> g_starts{0};      // starts since the hook was set

bool Refused() {
  const long from = g_refuseFrom.load();
  return from > 0 && ++g_starts >= from;
}
}  // namespace

void faults::RefuseThreadsFrom(long nth) {
  g_starts = 0;
  g_refuseFrom = nth;
}

Crew::Crew(unsigned threads) {
  threads = ThreadsTheAddressSpaceAllows(threads);
  rt::SignalsHeld held;  // the new threads take the mask they are started with
  try {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads && !Refused(); ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // No thread (std::system_error) or no memory for one: fewer threads.
  }
}

Crew::~Crew() {
  Stop();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Crew::Run(std::size_t count, const Job& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = count > 0 ? 1 : 0;  // job 0 is the caller's
    error_ = nullptr;
  }
  wake_.notify_all();
  std::exception_ptr mine;
  if (count > 0) {
    try {
      job(0);
    } catch (...) { mine = std::current_exception(); }
  }
  Take();
  std::unique_lock<std::mutex> lock(mutex_);
  Finish(lock);
  if (mine) std::rethrow_exception(mine);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void Crew::Start(std::size_t count, Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    owned_ = std::move(job);
    job_ = &owned_;
    count_ = count;
    next_ = 0;
    error_ = nullptr;
  }
  wake_.notify_all();
}

void Crew::Wait() {
  Take();
  std::unique_lock<std::mutex> lock(mutex_);
  Finish(lock);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void Crew::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  done_.notify_all();
}

void Crew::Finish(std::unique_lock<std::mutex>& lock) {
  done_.wait(lock, [&] { return (next_ >= count_ || stop_) && busy_ == 0; });
  job_ = nullptr;
  count_ = next_ = 0;
}

void Crew::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || (job_ != nullptr && next_ < count_ && !stop_); });
    if (quit_) return;
    lock.unlock();
    Take();
    lock.lock();
  }
}

void Crew::Take() {
  for (;;) {
    std::size_t i;
    const Job* job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (job_ == nullptr || stop_ || next_ >= count_) return;
      i = next_++;
      ++busy_;
      job = job_;
    }
    std::exception_ptr failed;
    try {
      (*job)(i);
    } catch (...) { failed = std::current_exception(); }
    bool last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failed && !error_) error_ = failed;
      last = --busy_ == 0 && (next_ >= count_ || stop_);
    }
    if (last) done_.notify_all();
  }
}

}  // namespace rt
