// The console reporter of the benchmarks that print a summary of their own
// after the run: it keeps each benchmark's time per iteration, in seconds, by
// its full name. Processor time suits benchmarks that may share the machine;
// wall time those that wait on more than the processor.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
 public:
    enum Clock { kWallTime, kProcessorTime };

    explicit TimesReporter(Clock clock = kWallTime) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            double total =
                clock_ == kProcessorTime ? run.cpu_accumulated_time : run.real_accumulated_time;
            seconds_[run.benchmark_name()] = total / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 for a benchmark that did not run.
    double seconds(const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }

    // Every benchmark that ran, in name order.
    const std::map<std::string, double>& all_seconds() const { return seconds_; }

 private:
    Clock clock_;
    std::map<std::string, double> seconds_;
};
