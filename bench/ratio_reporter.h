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
            if (run.error_occurred) {
                errors_[name] = run.error_message;
                continue;
            }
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
    // A pair the run left out (a filter) prints nothing, and one with a side
    // left out says so; a side that failed makes the bench's status a failure.
    void print_ratio(const char* ours, const char* baseline, double target) {
        auto a = seconds_.find(ours);
        auto b = seconds_.find(baseline);
        bool have_a = a != seconds_.end() && a->second > 0;
        bool have_b = b != seconds_.end() && b->second > 0;
        if (have_a && have_b) {
            std::printf("%-28s / %-28s speed ratio %.2f (aim %.2f)\n", ours, baseline,
                        b->second / a->second, target);
            return;
        }
        if (!have_a && !have_b && !errors_.count(ours) && !errors_.count(baseline)) return;
        const char* missing = have_a ? baseline : ours;
        auto error = errors_.find(missing);
        std::printf("%-28s / %-28s no ratio: %s %s\n", ours, baseline, missing,
                    error != errors_.end() ? ("failed: " + error->second).c_str() : "did not run");
        if (error != errors_.end()) failed_ = true;
    }

    // The bench's exit status: 1 when a side of a ratio failed.
    int status() const { return failed_ ? 1 : 0; }

 private:
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
    std::map<std::string, std::string> errors_;
    bool failed_ = false;
};
