// Writes the seed corpus of the resource blob fuzzer into the folder given:
// blobs as the resource compiler writes them, of every resource kind.

#include "SeedFolder.h"

#include "resources/ResourceSamples.h"

#include <sdk/resources/ResourceBlob.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

/** A chain of `depth` nested widgets. */
pmres::Widget Nested(int depth)
{
    pmres::Widget widget{.widgetClass = ClassID{0x61C}, .id = WidgetID{uint32(depth)}, .children = {}};
    if (depth > 0)
        widget.children.push_back(Nested(depth - 1));
    return widget;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> folder = SeedFolder(argc, argv);
    if (!folder)
        return 2;
    using pmres::samples::EveryKind;
    std::vector<pmres::ResourceSet> seeds = {{}, EveryKind()};
    // Each kind alone, so that mutations of one kind stay small.
    for (const pmres::Resource& resource : EveryKind().resources)
        seeds.push_back({{resource}});
    seeds.push_back({{pmres::View{RsrcID{700}, pmres::kViewRsrcType, Nested(40)}}});
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(*folder, "seed-" + std::to_string(i), pmres::Encode(seeds[i])))
            return 1;
    return 0;
}
