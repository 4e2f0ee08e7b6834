#pragma once
// Runs the benchmarks of a program as usual and, at the end, prints the
// throughput of our own code beside a reference library's on the same data,
// as "ours / reference". Both benchmarks report their bytes with
// SetBytesProcessed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchratio {

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) {
            if (r.error_occurred) continue;
            // With repetitions, the median stands for the benchmark: other
            // work on the machine only ever slows a run down.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            const std::string& name = r.run_name.function_name;
            if (median || !medians_.count(name)) rates_[name] = it->second.value;
            if (median) medians_[name] = true;
        }
    }
    double rate(const std::string& name) const {
        auto it = rates_.find(name);
        return it == rates_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> rates_;
    std::map<std::string, bool> medians_;
};

// Each pair: our benchmark's name, then the reference's.
inline int run(int argc, char** argv, const std::vector<std::pair<const char*, const char*>>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [ours, reference] : pairs) {
        const double a = reporter.rate(ours);
        const double b = reporter.rate(reference);
        if (a > 0 && b > 0) {
            std::printf("%s: %.1f MB/s, %s: %.1f MB/s, ratio %.2f\n", ours, a / 1e6, reference,
                        b / 1e6, a / b);
        }
    }
    return 0;
}

inline int run(int argc, char** argv, const char* ours, const char* reference) {
    return run(argc, argv, {{ours, reference}});
}

}  // namespace benchratio
