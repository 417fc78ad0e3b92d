#include "platform/workers.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class WorkersTest : public ::testing::Test {
 protected:
  void TearDown() override { rt::faults::RefuseThreadsFrom(0); }
};

// Every job runs exactly once, whatever the crew's size, and Run returns
// only when all have ended.
TEST_F(WorkersTest, EveryJobRunsOnceWithAnyNumberOfThreads) {
  for (unsigned threads : {0u, 1u, 4u}) {
    rt::Crew crew(threads);
    EXPECT_EQ(crew.Size(), threads);
    for (std::size_t count : {0u, 1u, 3u, 200u}) {
      std::vector<std::atomic<int>> runs(count);
      crew.Run(count, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, job " << i;
    }
  }
}

TEST_F(WorkersTest, TheCallerRunsJobZero) {
  rt::Crew crew(4);
  std::thread::id ran;
  crew.Run(8, [&](std::size_t i) {
    if (i == 0) ran = std::this_thread::get_id();
  });
  EXPECT_EQ(ran, std::this_thread::get_id());
}

// A thread that cannot be started means fewer threads, down to none; the
// caller then does the work.
TEST_F(WorkersTest, RefusedThreadsLeaveTheWorkToTheCaller) {
  struct Case {
    long RefuseFrom;
    unsigned Size;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 3}, Case{9, 4}}) {
    rt::faults::RefuseThreadsFrom(c.RefuseFrom);
    rt::Crew crew(4);
    EXPECT_EQ(crew.Size(), c.Size) << "refused from " << c.RefuseFrom;
    std::atomic<int> sum{0};
    crew.Start(50, [&](std::size_t i) { sum += static_cast<int>(i); });
    crew.Wait();
    EXPECT_EQ(sum.load(), 49 * 50 / 2);
  }
}

// A failing job stops none of the others; its exception comes out at the end.
TEST_F(WorkersTest, AJobsExceptionComesOutAfterTheOthersHaveRun) {
  rt::Crew crew(3);
  std::atomic<int> runs{0};
  auto job = [&](std::size_t i) {
    ++runs;
    if (i == 5) throw std::runtime_error("job 5");
  };
  EXPECT_THROW(crew.Run(20, job), std::runtime_error);
  EXPECT_EQ(runs.load(), 20);
  runs = 0;
  crew.Start(20, job);
  EXPECT_THROW(crew.Wait(), std::runtime_error);
  EXPECT_EQ(runs.load(), 20);
  crew.Run(4, [&](std::size_t) {});  // a later batch starts clean
}

// The crew's threads hold every signal, so that the ending signals reach
// the thread that installed the handlers.
TEST_F(WorkersTest, CrewThreadsTakeNoSignal) {
  rt::Crew crew(2);
  ASSERT_EQ(crew.Size(), 2u);
  std::atomic<int> open{0}, ran{0};
  crew.Start(2, [&](std::size_t) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      if (!sigismember(&mask, s)) ++open;
    ++ran;
  });
  while (ran < 2) std::this_thread::yield();  // both on the crew's threads, none left for Wait
  crew.Wait();
  EXPECT_EQ(open.load(), 0);
}

// Stop: the jobs under way see it and give up; those not taken never run.
TEST_F(WorkersTest, StopLeavesTheJobsNotTakenUndone) {
  rt::Crew crew(1);
  ASSERT_EQ(crew.Size(), 1u);
  std::atomic<bool> started{false};
  std::atomic<int> runs{0};
  crew.Start(100, [&](std::size_t) {
    ++runs;
    started = true;
    while (!crew.Stopping()) std::this_thread::yield();
  });
  while (!started) std::this_thread::yield();
  crew.Stop();
  crew.Wait();
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
