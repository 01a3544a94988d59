// The manual pages describe every option and command that the programs' --help lists.

#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

/** The options (-x, --name) and commands in a CLI11 --help text. */
std::set<std::string> ListedInHelp(const std::string& help)
{
    std::set<std::string> names;
    std::istringstream in(help);
    bool commands = false;
    for (std::string line; std::getline(in, line);) {
        // A blank line or a heading ends the section before it, so commands are read only directly
        // below "Subcommands:".
        if (line.empty() || line.back() == ':') {
            commands = line == "Subcommands:";
            continue;
        }
        // Entries are indented by exactly two spaces; deeper lines continue a description.
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ')
            continue;
        // Cuts at the first space or equals sign: "  -v,--verbose  Text" gives "-v,--verbose".
        // Without either, substr takes the rest of the line.
        std::string first = line.substr(2, line.find_first_of(" =", 2) - 2);
        // Outside the subcommands, a name without a hyphen is a positional argument.
        if (!commands && first.front() != '-')
            continue;
        std::istringstream parts(first);
        for (std::string name; std::getline(parts, name, ',');)
            names.insert(name);
    }
    return names;
}

/** The page's source with its escaped hyphens (\-) as plain ones. */
std::string PageText(const std::string& page)
{
    std::stringstream source;
    // A page that can't be opened leaves the text empty, which the test checks for.
    source << std::ifstream(std::string(MANUAL_PAGES_DIR) + "/" + page).rdbuf();
    std::string text = source.str();
    // Only the backslash goes, so "\-\-help" becomes "--help".
    for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

/** Whether `word` stands in `text` as a word of its own (not inside --verbose for -v). */
bool Mentions(const std::string& text, const std::string& word)
{
    // The hyphen counts as part of a word, which keeps "-v" from matching at the second hyphen of
    // "--verbose".
    const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) {
        const bool startsWord = at == 0 || !part(text[at - 1]);
        const std::size_t end = at + word.size();
        if (startsWord && (end == text.size() || !part(text[end])))
            return true;
    }
    return false;
}

TEST(ManualPages, NameEveryOptionAndCommandOfTheirProgram)
{
    const struct {
        const char* program;
        const char* page;
        std::set<std::string> atLeast;
    } programs[] = {
        {PAGEHOST_PATH, "pagehost.1", {"--headless", "--plugins", "--script", "-v"}},
        {JUKEBOX_PATH, "jukebox.1", {"--register", "--library", "status", "-E"}},
    };
    for (const auto& program : programs) {
        const CommandResult help = RunCommand(program.program, "--help");
        ASSERT_EQ(help.status, 0) << help.err;
        const std::set<std::string> listed = ListedInHelp(help.out);
        // Guards the parser: if it read nothing from the help text, the loop over the listed names
        // below would pass without checking anything.
        for (const std::string& name : program.atLeast)
            EXPECT_TRUE(listed.count(name)) << name << " not read from " << program.program << " --help:\n" << help.out;
        const std::string page = PageText(program.page);
        ASSERT_FALSE(page.empty()) << program.page;
        for (const std::string& name : listed)
            EXPECT_TRUE(Mentions(page, name)) << program.page << " does not describe " << name;
    }
}

} // namespace
