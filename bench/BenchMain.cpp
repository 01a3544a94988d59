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

} // namespace

int main(int argc, char** argv)
{
    const bool console = ConsoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Also the unit of the fitted complexity's line.
    benchmark::SetDefaultTimeUnit(benchmark::kMicrosecond);
    linkbench::RegisterLinkBenchmarks();
    linkbench::RegisterBridgeOperationBenchmarks();
    linkbench::RegisterPanelRefreshBenchmarks();
    linkbench::RegisterHostStartupBenchmarks();
    linkbench::RegisterTrackListingBenchmarks();
    linkbench::RegisterCommandLineBenchmarks();
    linkbench::RegisterProcessMemoryBenchmarks();
    linkbench::RegisterActivationFailureBenchmarks();
    linkbench::RegisterServerLoadBenchmarks();
    linkbench::RegisterScriptWatchdogBenchmarks();
    try {
        linkbench::LinkSandbox sandbox;
        linkbench::SetSandbox(&sandbox);
        linkbench::SummaryReporter reporter(::isatty(STDOUT_FILENO) ? linkbench::SummaryReporter::OO_Color
                                                                     : linkbench::SummaryReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(console ? &reporter : nullptr);
        linkbench::SetSandbox(nullptr);
    } catch (const std::exception& e) {
        linkbench::SetSandbox(nullptr);
        std::cerr << "link_bench: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
