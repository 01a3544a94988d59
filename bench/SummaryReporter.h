#pragma once
// The console report, then a summary: every benchmark's time per iteration as
// a multiple of the floor (the raw socket round trip of the same run) and of
// one automation call, the memory figures, and how the results compare with
// the goals.

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace linkbench {

class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    /** After Finalize: whether every goal that this run measured was met, and no benchmark failed. */
    bool AllGoalsMet() const { return allMet_; }

private:
    /** Seconds per iteration of `name` (the median when it was repeated); 0 when it did not run. */
    double Seconds(const std::string& name) const;
    /** Counter `counter` of benchmark `name`; negative when there is none. */
    double Counter(const std::string& name, const std::string& counter) const;
    void Ratios(std::ostream& out, double floor, double call) const;
    void Memory(std::ostream& out) const;
    /** Prints each goal measured, met or not; notes any missed in allMet_. */
    void Goals(std::ostream& out, double floor, double call);

    /** The benchmarks in the order they ran. */
    std::vector<std::string> order_;
    /** Per benchmark, the seconds of one iteration. */
    std::map<std::string, double> seconds_;
    /** Per repeated benchmark, the median of its repetitions; preferred to a single run. */
    std::map<std::string, double> medians_;
    /** Per benchmark, its memory counters (name, bytes). */
    std::map<std::string, std::vector<std::pair<std::string, double>>> memory_;
    /** Per benchmark, every counter by name. */
    std::map<std::string, std::map<std::string, double>> counters_;
    double fitSecondsPerTrack_ = 0;
    bool allMet_ = true;
    /** The benchmarks that failed, in the order they ran. */
    std::vector<std::string> failed_;
    double fitRms_ = 0;
};

} // namespace linkbench
