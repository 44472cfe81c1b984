// The console reporter of the benchmarks that compare ours with a baseline
// in the same run: it keeps each benchmark's time (the median of repetitions
// when there are several) and prints ours as a ratio of the baseline's speed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians_.count(name))
                seconds_[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Our speed relative to the baseline's (1.0: as fast), against the target.
    void print_ratio(const char* ours, const char* baseline, double target) const {
        auto a = seconds_.find(ours);
        auto b = seconds_.find(baseline);
        if (a == seconds_.end() || b == seconds_.end() || a->second <= 0) return;
        std::printf("%-28s / %-28s speed ratio %.2f (aim %.2f)\n", ours, baseline,
                    b->second / a->second, target);
    }

 private:
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
};
