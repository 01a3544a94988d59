// Writes the seed corpus of the saved-data fuzzer into the folder given:
// valid files of the kind the host writes.

#include "SeedFolder.h"

#include <pagehost/MemoryStream.h>
#include <pagehost/SavedDataFormat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pagehost::SavedRecords;

/** A preferences record: version, five fields and a reserved value. */
std::vector<std::uint8_t> PrefsRecord()
{
    pagehost::MemoryStream out = pagehost::MemoryStream::ForWriting();
    int16 version = 1;
    int16 reservedA = 1;
    uint32 starts = 3;
    uint32 operations = 12;
    bool16 active = kTrue;
    bool16 startActive = kFalse;
    uint32 reservedB = 0;
    out.XferInt16(version);
    out.XferInt16(reservedA);
    out.XferUInt32(starts);
    out.XferUInt32(operations);
    out.XferBool(active);
    out.XferBool(startActive);
    out.XferUInt32(reservedB);
    return out.Written();
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> folder = SeedFolder(argc, argv);
    if (!folder)
        return 2;
    const std::vector<SavedRecords> seeds = {
        {},
        {{ImplementationID{0xA8236}, PrefsRecord()}},
        {{ImplementationID{0x64F02}, {1, 0}},
         {ImplementationID{0xA8236}, PrefsRecord()},
         {ImplementationID{0xFFFFFF}, {}}},
    };
    for (std::size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(*folder, "seed-" + std::to_string(i), pagehost::EncodeSavedData(seeds[i])))
            return 1;
    return 0;
}
