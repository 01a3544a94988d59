// jukebox's log: bounded at any size, whole lines, shared by processes.

#include "LogFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using jukebox::LogFile;

// getline drops the newline and still yields a last line that lacks one. A file that cannot be
// opened gives an empty vector, so callers assert that it is not empty before they use back().
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(JukeboxLog, StaysWithinItsBoundAtAnySizeAndLosesNoLineAtTheTurn)
{
    TempDir dir;
    const std::string folder = dir.Path("state/jukebox");
    const std::string file = folder + "/jukebox.log";
    LogFile log(file);
    // 3.5 MiB of messages: the file turns over three times.
    const std::string padding(180, '.');
    int written = 0;
    // 7 << 19 is 3,670,016 bytes. Each pass counts 240, the 180 of padding and about 60 for the
    // stamp, the tag and the number, so some 15,300 messages are written.
    for (std::uintmax_t total = 0; total < (std::uintmax_t(7) << 19); total += padding.size() + 60)
        ASSERT_TRUE(log.Write("message " + std::to_string(++written) + " " + padding));
    ASSERT_TRUE(log.Write("one message\nover two lines"));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Exactly two names: what was turned over earlier must be gone, not kept under a further
    // number.
    EXPECT_EQ(names, (std::vector<std::string>{"jukebox.log", "jukebox.log.1"}));
    EXPECT_LE(std::filesystem::file_size(file), LogFile::kDefaultMaxBytes);
    EXPECT_LE(std::filesystem::file_size(file + ".1"), LogFile::kDefaultMaxBytes);
    // A file that turned over long before it was full would pass the upper bounds; this one
    // catches it.
    EXPECT_GT(std::filesystem::file_size(file + ".1"), LogFile::kDefaultMaxBytes * 9 / 10);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);

    const std::vector<std::string> older = Lines(file + ".1"), newer = Lines(file);
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newer.empty());
    // Group 2 matches for the numbered messages only. The two-line message falls to the second
    // alternative, so it is checked for its form but adds no number.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d jukebox\[\d+\]: (message (\d+) \.+|.+))");
    std::vector<int> numbers;
    // The older file goes first, so that the numbers run on from its last line to the first line
    // of the newer one.
    for (const auto* lines : {&older, &newer})
        for (const std::string& text : *lines) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(text, match, line)) << text;
            if (match[2].matched)
                numbers.push_back(std::stoi(match[2]));
        }
    // The first number is left open, since the earliest messages went with the files dropped
    // before.
    for (std::size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "a line lost where the file turned";
    EXPECT_EQ(numbers.back(), written);
    EXPECT_NE(newer.back().find("jukebox["), std::string::npos);
    // The line break inside the message has become one space, which keeps an entry on a single
    // line.
    EXPECT_EQ(newer.back().substr(newer.back().find("]: ")), "]: one message over two lines");
}

TEST(JukeboxLog, AWriterFollowsTheFileAnotherProcessTurnedOver)
{
    TempDir dir;
    const std::string file = dir.Path("jukebox.log");
    LogFile first(file, 4096), second(file, 4096);
    ASSERT_TRUE(first.Write("from the first"));
    // The second one's writes turn the file over; the first's next line belongs in the new file.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(second.Write("from the second, line " + std::to_string(i)));
    ASSERT_TRUE(first.Write("the first again"));
    const std::vector<std::string> newer = Lines(file);
    ASSERT_FALSE(newer.empty());
    EXPECT_NE(newer.back().find("the first again"), std::string::npos);
    EXPECT_LE(std::filesystem::file_size(file), 4096u);
}

} // namespace
