// Two hosts' settings on one file: each write merges with what the other
// wrote since, member by member and, in sections with entry keys, entry by entry.

#include "support/TempDir.h"

#include <pagehost/SettingsFile.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using nlohmann::json;
using pagehost::SettingsFile;

/** One host's view of the file: entries of "list" are known by their "id". */
struct HostSettings {
    // The callback holds this object's address, so a HostSettings must stay where it was built: a
    // copy or move would leave the lines going to the old object.
    explicit HostSettings(const std::string& path)
        : file([this](const std::string& line) { lines << line << '\n'; })
    {
        // The key function runs on whatever the file holds, so it tests the type before the
        // member. On a const json, operator[] with a missing key is undefined behaviour, hence
        // contains() comes before the lookup. An entry that is no object, or whose "id" is missing
        // or no string, gets no key.
        file.MergeEntriesOf("list", [](const json& entry) -> std::optional<std::string> {
            if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
                return std::nullopt;
            return entry["id"].get<std::string>();
        });
        file.Load(path, {});
    }
    // Must stay declared before the file: members are built in this order and destroyed in
    // reverse, so the stream exists for as long as the file can call back into it.
    std::ostringstream lines;
    SettingsFile file;
};

// Reads the disk and not a host's memory. Text that is not JSON makes parse() throw, which fails
// the test.
json Read(const std::string& path) { return json::parse(std::ifstream(path)); }

/** One write: the section and its new value, as JSON text. */
struct Write {
    const char* section;
    const char* value;
    void To(SettingsFile& file) const { EXPECT_TRUE(file.Store(section, json::parse(value))); }
};

TEST(SettingsMerge, EachWriteKeepsWhatTheOtherHostChanged)
{
    const json start = json::parse(R"({"format": 1, "list": [{"id": "a", "v": 1}, {"id": "b", "v": 1}],
                                       "whole": [1, 2], "newer": {"x": 1}})");
    const struct {
        const char* what;
        /** What the other host writes first, then this host. */
        Write theirs, mine;
        // The "list" member after both writes, in the file as well as in the first host's memory.
        const char* expected;
    } cases[] = {
        {"entries added by each",
         {"list", R"([{"id": "a", "v": 1}, {"id": "b", "v": 1}, {"id": "c", "v": 1}])"},
         {"list", R"([{"id": "a", "v": 1}, {"id": "b", "v": 1}, {"id": "d", "v": 1}])"},
         R"([{"id": "a", "v": 1}, {"id": "b", "v": 1}, {"id": "c", "v": 1}, {"id": "d", "v": 1}])"},
        {"one entry changed there, another removed here",
         {"list", R"([{"id": "a", "v": 2}, {"id": "b", "v": 1}])"},
         {"list", R"([{"id": "a", "v": 1}])"},
         R"([{"id": "a", "v": 2}])"},
        {"the same entry changed by both: the later write's",
         {"list", R"([{"id": "a", "v": 2}, {"id": "b", "v": 1}])"},
         {"list", R"([{"id": "a", "v": 3}, {"id": "b", "v": 1}])"},
         R"([{"id": "a", "v": 3}, {"id": "b", "v": 1}])"},
        {"an entry removed there stays removed",
         {"list", R"([{"id": "b", "v": 1}])"},
         {"whole", "[3]"},
         R"([{"id": "b", "v": 1}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string path = folder.Path("settings.json");
        std::ofstream(path) << start.dump();
        // Both hosts load before either writes, so the first host still knows only the start state
        // when its turn comes and has to find the other's change in the file.
        HostSettings first(path), second(path);
        c.theirs.To(second.file);
        // In the second case this host leaves a at 1, as loaded, and drops b. The file by then has
        // a at 2, so a keeps the other's 2, b goes, and only a with 2 remains.
        c.mine.To(first.file);
        const json saved = Read(path), expected = json::parse(c.expected);
        EXPECT_EQ(saved["list"], expected);
        EXPECT_EQ(saved["newer"], start["newer"]) << "a member neither changed stays as it was";
        EXPECT_EQ(first.file.Section("list"), expected) << "the writer has the merged settings";
        EXPECT_EQ(first.lines.str() + second.lines.str(), "");
        // The exact listing also shows that no temporary or moved-aside file is left behind.
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"settings.json"});
    }
}

TEST(SettingsMerge, MembersWithoutEntryKeysMergeWhole)
{
    TempDir folder;
    const std::string path = folder.Path("settings.json");
    std::ofstream(path) << R"({"format": 1, "whole": [1, 2], "newer": {"x": 1}})";
    HostSettings first(path), second(path);
    second.file.Store("whole", json::parse("[1, 2, 3]"));
    second.file.Store("theirs", json::parse(R"("only there")"));
    // This host still remembers "whole" as [1, 2]. Storing "newer" must not put that old value
    // back over [1, 2, 3].
    first.file.Store("newer", json::parse(R"({"y": 2})"));
    EXPECT_EQ(Read(path), json::parse(R"({"format": 1, "whole": [1, 2, 3], "theirs": "only there",
                                          "newer": {"y": 2}})"));
    // The later write of a member both changed wins.
    second.file.Store("newer", json::parse(R"({"z": 3})"));
    EXPECT_EQ(Read(path)["newer"], json::parse(R"({"z": 3})"));
    EXPECT_EQ(Read(path)["whole"], json::parse("[1, 2, 3]"));
}

TEST(SettingsMerge, AFileSpoiltMeanwhileIsMovedAsideAndThisHostsSettingsWritten)
{
    TempDir folder;
    const std::string path = folder.Path("settings.json");
    std::ofstream(path) << R"({"format": 1, "list": [{"id": "a"}]})";
    HostSettings host(path);
    // The temporary stream closes at the end of the statement, so the cut-off text is on disk
    // before Store runs.
    std::ofstream(path, std::ios::trunc) << "{\"format\": 1, ";
    EXPECT_TRUE(host.file.Store("list", json::parse(R"([{"id": "a"}, {"id": "b"}])")));
    EXPECT_EQ(Read(path), json::parse(R"({"format": 1, "list": [{"id": "a"}, {"id": "b"}]})"));
    EXPECT_NE(host.lines.str().find("has become unusable (not JSON); moved it to '" + path + ".bad-"),
              std::string::npos)
        << host.lines.str();
    // The fresh settings file and the one moved aside.
    EXPECT_EQ(folder.Entries().size(), 2u);
}

} // namespace
