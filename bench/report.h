// What the benchmark programs keep of their runs for the ratio they end
// with, while the console report goes on as usual.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

inline double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// CPU seconds of this process so far, every thread included.
inline double ProcessCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  // Colours only for a terminal, so piped output stays plain text.
  Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration)
        times[name].push_back(r.GetAdjustedRealTime());
      else if (r.aggregate_name == "median")
        medians[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Every reported run's time per iteration, in the benchmark's unit.
  std::map<std::string, std::vector<double>> times;
  // The median aggregate of repeated benchmarks, seconds per iteration.
  std::map<std::string, double> medians;
};

}  // namespace bench
