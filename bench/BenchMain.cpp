// link_bench: what the whole stack costs, against real processes in a sandbox
// of temporary folders; every figure beside the floor of the same run, a raw
// Unix socket round trip. The benchmarks run in the order registered here.

#include "BenchContext.h"
#include "SummaryReporter.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string_view>

namespace {

/** Whether the report goes to the console (the summary is added only there). */
bool ConsoleFormat(int argc, char** argv)
{
    constexpr std::string_view flag = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view argument = argv[i]; argument.substr(0, flag.size()) == flag)
            return argument.substr(flag.size()) == "console";
    return true;
}

/** Takes the option --report-only out of the arguments; whether it was there. */
bool TakeReportOnly(int& argc, char** argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--report-only")
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

} // namespace

// Exit status: 0 when every goal measured was met (or with --report-only), 2
// when one was not, 1 when the run itself failed.
int main(int argc, char** argv)
{
    const bool reportOnly = TakeReportOnly(argc, argv);
    const bool console = ConsoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Also the unit of the fitted complexity's line.
    benchmark::SetDefaultTimeUnit(benchmark::kMicrosecond);
    linkbench::RegisterLinkBenchmarks();
    linkbench::RegisterBridgeOperationBenchmarks();
    linkbench::RegisterPanelRefreshBenchmarks();
    linkbench::RegisterPanelClickBenchmarks();
    linkbench::RegisterHostStartupBenchmarks();
    linkbench::RegisterWholeProcessBenchmarks();
    linkbench::RegisterTrackListingBenchmarks();
    linkbench::RegisterCommandLineBenchmarks();
    linkbench::RegisterMpdListingBenchmarks();
    linkbench::RegisterProcessMemoryBenchmarks();
    linkbench::RegisterActivationFailureBenchmarks();
    linkbench::RegisterServerLoadBenchmarks();
    linkbench::RegisterScriptWatchdogBenchmarks();
    bool met = true;
    try {
        linkbench::LinkSandbox sandbox;
        linkbench::SetSandbox(&sandbox);
        linkbench::SummaryReporter reporter(::isatty(STDOUT_FILENO) ? linkbench::SummaryReporter::OO_Color
                                                                     : linkbench::SummaryReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(console ? &reporter : nullptr);
        met = !console || reporter.AllGoalsMet();
        linkbench::SetSandbox(nullptr);
    } catch (const std::exception& e) {
        linkbench::SetSandbox(nullptr);
        std::cerr << "link_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return met || reportOnly ? 0 : 2;
}
