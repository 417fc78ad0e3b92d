// Threads for work that divides into numbered jobs: the packer's tree
// workers, colopt's optimizer and the issue converter's work ahead.
//
// A crew starts its threads with every signal held, so that the ending
// signals stay with the thread that installed their handlers. A thread that
// cannot be started (the system's limit, too little address space) is done
// without, and under a limit on address space the threads' stacks take at
// most a quarter of what is left: the crew has fewer threads, or none, and the calling thread does
// the jobs that no thread takes. The result of the work never depends on
// the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

class Crew {
 public:
  using Job = std::function<void(std::size_t)>;

  // Starts up to `threads` threads; Size() tells how many are running.
  explicit Crew(unsigned threads);
  // Stop(), then waits for the jobs under way and ends the threads.
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  unsigned Size() const { return static_cast<unsigned>(threads_.size()); }

  // Runs jobs 0 to count - 1 and returns once all have ended: the calling
  // thread runs job 0 and then, as the crew's threads do, takes the next
  // job not yet taken until none is left. A job that throws does not stop
  // the others; the calling thread's own exception, or else the first one
  // of the crew, is thrown here at the end.
  void Run(std::size_t count, const Job& job);

  // The same batch while the calling thread goes on with other work: only
  // the crew's threads take the jobs until Wait(), which takes those still
  // left (all of them, with no threads), waits for the rest and throws as
  // Run does. With no threads, a job that waits for the caller's work
  // meanwhile would wait for ever: such work asks Size() first.
  void Start(std::size_t count, Job job);
  void Wait();

  // Tells the jobs under way to give up (Stopping() turns true) and leaves
  // the jobs not yet taken undone, for good. Any thread may call it.
  void Stop();
  bool Stopping() const { return stop_.load(std::memory_order_relaxed); }

 private:
  void Work();
  void Take();  // runs jobs of the batch until none is left to take
  void Finish(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;  // a batch, or the end
  std::condition_variable done_;  // a job has ended
  Job owned_;                     // Start's job
  const Job* job_ = nullptr;      // the batch's job, null between batches
  std::size_t count_ = 0, next_ = 0, busy_ = 0;
  std::atomic<bool> stop_{false};  // written under the mutex
  bool quit_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

namespace faults {
// Test hook: the nth thread a crew starts from now (1 = the next one), and
// every one after it, cannot be started, as when the system refuses. 0
// turns it off.
void RefuseThreadsFrom(long nth);
}  // namespace faults

}  // namespace rt
