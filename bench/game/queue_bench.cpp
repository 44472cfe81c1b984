// The timed event queue against std::priority_queue of (due, sequence), the
// natural heap of the same order, in the same run: 100,000 events added with
// rising due times and then all processed; a steady state of 100 queued
// events over 100,000 add-and-process steps; and 20,000 events with random
// delays (reported only: the queue is a sorted list by design, so random
// insertion walks it, and 100,000 take minutes). Prints our speed over the heap's at the end; nothing
// fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/queue.h"
#include "game/scripts.h"

namespace {

constexpr int kEvents = 100000;
constexpr int kSteady = 100;
constexpr int kSteps = 100000;
constexpr int kRandomEvents = 20000;

using Key = std::pair<uint32_t, uint64_t>;  // due, sequence: equal times first in first out
using Heap = std::priority_queue<Key, std::vector<Key>, std::greater<Key>>;

std::vector<uint32_t> random_delays() {
    std::mt19937 random(15);
    std::uniform_int_distribution<uint32_t> delay(0, 1000000);
    std::vector<uint32_t> delays(kRandomEvents);
    for (uint32_t& d : delays) d = delay(random);
    return delays;
}

// Every event is a midnight without data: its handler only answers 0.
void BM_QueueRising(benchmark::State& state) {
    for (auto _ : state) {
        game_clock_set_ticks(1);
        for (int i = 0; i < kEvents; i++) queue_add_event(static_cast<uint32_t>(i), nullptr, nullptr, kQueueMidnight);
        game_clock_set_ticks(kEvents + 1);
        benchmark::DoNotOptimize(queue_process_due_events());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

void BM_HeapRising(benchmark::State& state) {
    for (auto _ : state) {
        Heap heap;
        uint64_t sequence = 0;
        for (int i = 0; i < kEvents; i++) heap.push({1 + static_cast<uint32_t>(i), sequence++});
        while (!heap.empty()) {
            benchmark::DoNotOptimize(heap.top());
            heap.pop();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

void BM_QueueSteady(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t now = 1;
        game_clock_set_ticks(now);
        for (int i = 1; i <= kSteady; i++) queue_add_event(static_cast<uint32_t>(i), nullptr, nullptr, kQueueMidnight);
        for (int step = 0; step < kSteps; step++) {
            game_clock_set_ticks(++now);
            queue_add_event(kSteady, nullptr, nullptr, kQueueMidnight);
            benchmark::DoNotOptimize(queue_process_due_events());
        }
        queue_reset();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

void BM_HeapSteady(benchmark::State& state) {
    for (auto _ : state) {
        Heap heap;
        uint64_t sequence = 0;
        uint32_t now = 1;
        for (int i = 1; i <= kSteady; i++) heap.push({now + static_cast<uint32_t>(i), sequence++});
        for (int step = 0; step < kSteps; step++) {
            ++now;
            heap.push({now + kSteady, sequence++});
            while (!heap.empty() && heap.top().first <= now) heap.pop();
        }
        benchmark::DoNotOptimize(heap.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

void BM_QueueRandom(benchmark::State& state) {
    std::vector<uint32_t> delays = random_delays();
    for (auto _ : state) {
        game_clock_set_ticks(1);
        for (uint32_t d : delays) queue_add_event(d, nullptr, nullptr, kQueueMidnight);
        game_clock_set_ticks(2000000);
        benchmark::DoNotOptimize(queue_process_due_events());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRandomEvents);
}

void BM_HeapRandom(benchmark::State& state) {
    std::vector<uint32_t> delays = random_delays();
    for (auto _ : state) {
        Heap heap;
        uint64_t sequence = 0;
        for (uint32_t d : delays) heap.push({1 + d, sequence++});
        while (!heap.empty()) {
            benchmark::DoNotOptimize(heap.top());
            heap.pop();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRandomEvents);
}

BENCHMARK(BM_QueueRising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapRising)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueSteady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapSteady)->Unit(benchmark::kMillisecond);
// Quadratic by design; one pass is enough to report.
BENCHMARK(BM_QueueRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HeapRandom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    queue_init();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_QueueRising", "BM_HeapRising", 0.3);
    reporter.print_ratio("BM_QueueSteady", "BM_HeapSteady", 0.2);
    reporter.print_ratio("BM_QueueRandom", "BM_HeapRandom", 0.0);
    queue_exit();
    benchmark::Shutdown();
    return reporter.status();
}
