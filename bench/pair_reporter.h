// The console table of a benchmark program, then each figure beside its
// peer from the same run: a summary of the form
//   what   ours  12.34 ms   peer  23.45 ms   (0.53x the time, 1.90x as fast)
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

class PairReporter : public benchmark::ConsoleReporter {
 public:
  // `summary` runs after the table; it calls Pair and Has.
  explicit PairReporter(std::function<void(PairReporter&)> summary) : summary_(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double ms = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
      if (r.run_type == Run::RT_Iteration) iterations_[r.benchmark_name()].push_back(ms);
      // With --benchmark_report_aggregates_only the median stands for the runs.
      else if (r.aggregate_name == "median") medians_[r.run_name.str()] = ms;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(*this);
  }

  bool Has(const std::string& name) const { return iterations_.count(name) != 0 || medians_.count(name) != 0; }
  // The median of a benchmark's repetitions, in milliseconds.
  double Ms(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    std::vector<double> v = iterations_.at(name);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  void Pair(const std::string& what, const std::string& a, const char* aName, const std::string& b,
            const char* bName) const {
    if (!Has(a) || !Has(b)) return;
    std::printf("  %-14s %-14s %9.3f ms   %-14s %9.3f ms   (%.2fx the time, %.2fx as fast)\n", what.c_str(), aName,
                Ms(a), bName, Ms(b), Ms(a) / Ms(b), Ms(b) / Ms(a));
  }

 private:
  std::function<void(PairReporter&)> summary_;
  std::map<std::string, std::vector<double>> iterations_;  // real time per iteration, each repetition
  std::map<std::string, double> medians_;
};

// Runs the benchmarks of the program with `reporter`.
inline int RunWith(int argc, char** argv, PairReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
