// The resource compiler's checks and command line.
#include <rescomp/Compiler.h>

#include <sdk/resources/ResourceBlob.h>

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using testing::HasSubstr;
using Kind = pmres::ClassDeclaration::Kind;

// The plug-in ID has to be set, because the check reports a version without one; the other fields
// keep their defaults.
pmres::PluginVersion Version(RsrcID id)
{
    pmres::PluginVersion v;
    v.id = id;
    v.plugin = PluginID{0xA8230};
    return v;
}

// The smallest set that the check accepts with one resource of each required kind. The cases below
// count on this order: class table at 0, implementation list at 1, version at 2 and last. All
// three have ID 1, which is allowed because IDs need to be unique only within a kind.
pmres::ResourceSet Sound()
{
    return {{
        pmres::ClassTable{RsrcID{1},
                          {{Kind::NewClass, ClassID{0xA8232}, kInvalidClass, {{PMIID{0x149}, ImplementationID{0xA8231}}}},
                           {Kind::Addition, ClassID{0x2201}, kInvalidClass, {{PMIID{0xA8233}, ImplementationID{0xA8234}}}}}},
        pmres::ImplementationList{RsrcID{1}, 259, {ImplementationID{0xA8231}}},
        Version(RsrcID{1}),
    }};
}

// Answers a reference, so a change made through it lands in the set. It throws if the first
// resource is no longer a class table.
pmres::ClassTable& Table(pmres::ResourceSet& set) { return std::get<pmres::ClassTable>(set.resources[0]); }

struct CheckCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(pmres::ResourceSet&);
    // Every fault expected, in the order the check reports them; empty means the set is accepted.
    std::vector<std::string> faults;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Each case makes one change to the sound set. Class 0x2201 may be added to repeatedly, but
// 0xA8232 may be new only once, even across tables; the message names both tables, so a repeat
// inside table 1 reads "1 and 1". Interface 0x149 bound twice is a fault even though the
// implementations differ, 0xA8231 and 0xA8239.
const CheckCase kChecks[] = {
    {"Sound", [](pmres::ResourceSet&) {}, {}},
    {"AdditionsToOneClassTwice",
     [](pmres::ResourceSet& s) { Table(s).classes.push_back({Kind::Addition, ClassID{0x2201}, {}, {}}); },
     {}},
    {"SameIdTwice",
     [](pmres::ResourceSet& s) { s.resources.push_back(pmres::ImplementationList{RsrcID{1}, 0, {}}); },
     {"implementation list 1 is declared twice"}},
    {"NewClassTwiceInOneTable",
     [](pmres::ResourceSet& s) { Table(s).classes.push_back({Kind::NewClass, ClassID{0xA8232}, {}, {}}); },
     {"class 0xA8232 is declared as a new class twice (class tables 1 and 1)"}},
    {"NewClassTwiceAcrossTables",
     [](pmres::ResourceSet& s) {
         // The second table has ID 2, so the repeated class is the only fault and no duplicate ID
         // is reported with it.
         s.resources.push_back(pmres::ClassTable{RsrcID{2}, {{Kind::NewClass, ClassID{0xA8232}, {}, {}}}});
     },
     {"class 0xA8232 is declared as a new class twice (class tables 1 and 2)"}},
    {"InterfaceTwiceInOneClass",
     [](pmres::ResourceSet& s) { Table(s).classes[0].interfaces.push_back({PMIID{0x149}, ImplementationID{0xA8239}}); },
     {"class table 1: class 0xA8232 binds interface 0x149 twice"}},
    {"InvalidClass",
     [](pmres::ResourceSet& s) { Table(s).classes.push_back({Kind::Addition, kInvalidClass, {}, {}}); },
     {"class table 1 declares the invalid class 0x0"}},
    {"NoClassTable", [](pmres::ResourceSet& s) { s.resources.erase(s.resources.begin()); }, {"no class table"}},
    {"NoImplementationList",
     [](pmres::ResourceSet& s) { s.resources.erase(s.resources.begin() + 1); },
     {"no implementation list"}},
    {"NoPluginVersion", [](pmres::ResourceSet& s) { s.resources.pop_back(); }, {"no plug-in version"}},
    {"TwoPluginVersions",
     [](pmres::ResourceSet& s) {
         // ID 2 again keeps the duplicate ID check silent.
         s.resources.push_back(Version(RsrcID{2}));
     },
     {"more than one plug-in version"}},
    {"PluginVersionWithoutPlugin",
     [](pmres::ResourceSet& s) { std::get<pmres::PluginVersion>(s.resources[2]).plugin = kInvalidPlugin; },
     {"plug-in version 1 has no plug-in ID"}},
    {"Empty", [](pmres::ResourceSet& s) { s = {}; }, {"no class table", "no implementation list", "no plug-in version"}},
};

class CheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, ReportsEachFault)
{
    pmres::ResourceSet set = Sound();
    GetParam().change(set);
    // Comparing the whole list also catches extra faults, not just missing ones.
    EXPECT_EQ(rescomp::Check(set), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckTest, testing::ValuesIn(kChecks),
                         [](const auto& p) { return std::string(p.param.name); });

class RunTest : public testing::Test {
protected:
    // The views in args only borrow their text, so it must live until the call returns;
    // temporaries in the call's own argument list do.
    int Run(std::vector<std::string_view> args, std::function<pmres::ResourceSet()> declarations = Sound)
    {
        return rescomp::Run("test_rescomp", args, declarations, out_, err_);
    }
    std::string ReadOutput() const
    {
        // Binary mode keeps the blob's bytes as they are. A missing file reads as an empty string
        // here, so tests that care whether it exists look at dir_.Entries().
        std::ifstream in(output_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Declared before output_, which is built from it.
    TempDir dir_;
    const std::string output_ = dir_.Path("plugin.pmres");
    // Both streams collect text across runs within one test; a test that runs more than once has
    // to clear them.
    std::ostringstream out_, err_;
};

TEST_F(RunTest, WritesTheBlobOfTheDeclarations)
{
    ASSERT_EQ(Run({"--output", output_}), 0) << err_.str();
    const std::string bytes = ReadOutput();
    // The span refers to the characters in the local string, which therefore has to stay alive
    // while the blob is decoded.
    EXPECT_EQ(pmres::Decode(std::as_bytes(std::span(bytes))), Sound());
    // The output is first created under the name plus ".tmp"; finding only the final name shows
    // that this file did not stay behind.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"plugin.pmres"});
    EXPECT_EQ(err_.str(), "");
}

TEST_F(RunTest, UnsoundDeclarationsLeaveTheOldBlob)
{
    std::ofstream(output_) << "old";
    const int status = Run({"--output=" + output_}, [] {
        auto set = Sound();
        // Removes the version, the last resource of the sound set, which gives exactly one fault.
        set.resources.pop_back();
        return set;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err_.str(), "test_rescomp: error: no plug-in version\n");
    // The declarations are checked before the output is touched, so a failed build keeps its
    // earlier blob.
    EXPECT_EQ(ReadOutput(), "old");
}

TEST_F(RunTest, ThrowingDeclarationsFail)
{
    EXPECT_EQ(Run({"--output", output_}, []() -> pmres::ResourceSet { throw std::runtime_error("bad table"); }), 1);
    EXPECT_EQ(err_.str(), "test_rescomp: the declarations threw: bad table\n");
    EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(RunTest, UnwritableOutputFails)
{
    // The folder "missing" does not exist, so already the temporary file beside the output cannot
    // be created, and the message names that file.
    EXPECT_EQ(Run({"--output", dir_.Path("missing/plugin.pmres")}), 1);
    EXPECT_THAT(err_.str(), HasSubstr("cannot create " + dir_.Path("missing/plugin.pmres.tmp")));
}

TEST_F(RunTest, HelpNeedsNoOutput)
{
    // These declarations throw when called, so status 0 proves that help is answered before they
    // are evaluated.
    EXPECT_EQ(Run({"--help"}, []() -> pmres::ResourceSet { throw std::logic_error("not called"); }), 0);
    EXPECT_THAT(out_.str(), HasSubstr("usage: test_rescomp --output FILE"));
}

TEST_F(RunTest, BadCommandLines)
{
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{}, "no output file given (--output FILE)"},
        {{"--output"}, "--output needs a file name"},
        {{"--output=x", "extra"}, "unknown argument 'extra' (see --help)"},
    };
    for (const auto& [args, message] : cases) {
        // Each message is compared in full, so the text of the previous case has to go first.
        err_.str("");
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(err_.str(), "test_rescomp: " + message + "\n");
    }
    EXPECT_TRUE(dir_.Entries().empty());
}

} // namespace
