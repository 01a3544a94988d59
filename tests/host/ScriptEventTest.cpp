// Scripting events on the JavaScript `app` object, carried out by the probe
// plug-in's script provider: how arguments reach the provider, how results
// and failures come back.

#include "host/ProbeHost.h"

#include <pagehost/ScriptEngine.h>
#include <sdk/HostIDs.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace pagehost;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

// Calls the probe's scripting events as methods of the JavaScript `app` object and checks both
// ends of the call. Eval() runs an expression in the engine and returns its value as JSON text, or
// the failure. probe::Seen().scriptCalls records what reached the provider, so a test can also
// tell a call refused by the host from one refused by the provider. Tests that need altered
// resources build their own ProbeHost and do without the fixture.
class ScriptEventTest : public testing::Test {
protected:
    void Start(ProbeHost& host)
    {
        ASSERT_TRUE(host->Start());
        engine = std::make_unique<ScriptEngine>(*host.host, out);
    }
    void SetUp() override { Start(probe); }

    /** What `expression` evaluates to, as JSON ("undefined" for nothing), or its failure. */
    std::string Eval(const std::string& expression)
    {
        // Drops the output of earlier calls, which share this stream.
        out.str("");
        if (const auto failure = engine->Run("test.js", "var r = " + expression +
                                                            "; $.writeln(r === undefined ? 'undefined' : JSON.stringify(r));"))
            return "failed: " + *failure;
        std::string text = out.str();
        // Removes only the line end added by $.writeln. Line breaks inside the value are JSON
        // escapes and stay.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    ProbeHost probe;
    std::ostringstream out;
    // Destroyed before the stream and the host above it, since members go in reverse order.
    std::unique_ptr<ScriptEngine> engine;
};

TEST(ScriptMethodNames, CamelCaseTheEventsWords)
{
    // Each word after the first gets a capital and the first is put in lower case, so "Probe  echo
    // " becomes "probeEcho". Double and trailing spaces add no empty words, and a name of spaces
    // alone gives an empty method name.
    const std::pair<const char*, const char*> cases[] = {
        {"velmar melodex set volume", "velmarMelodexSetVolume"},
        {"velmar melodex playpause", "velmarMelodexPlaypause"},
        {"Probe  echo ", "probeEcho"},
        {"single", "single"},
        {"   ", ""},
    };
    for (const auto& [name, method] : cases)
        EXPECT_EQ(CamelCaseMethodName(name), method) << name;
}

TEST_F(ScriptEventTest, OffersEachProvidedEventAsAMethodOfApp)
{
    // The list is compared as one JSON text, so the order of the methods counts as well as their
    // names.
    EXPECT_EQ(Eval("Object.keys(app)"), R"(["probeEcho","probeNames","probeQuiet","probeRefuse"])");
    EXPECT_THAT(probe.DiagnosticLines(), testing::IsEmpty());
}

TEST_F(ScriptEventTest, PositionalAndNamedArgumentsReachTheProviderAlike)
{
    // The probe returns its arguments as strings, which is why true and -7 come back in quotes.
    EXPECT_EQ(Eval("app.probeEcho('Ω tune', true, -7)"), R"(["Ω tune","true","-7"])");
    // An empty string and false count as given, not as missing. 32767 is the largest 16-bit value;
    // the failure cases further down try 32768.
    EXPECT_EQ(Eval("app.probeEcho({count: 32767, text: '', flag: false})"), R"(["","false","32767"])");
    // This refers to an entry inside the log, so it is read before the next Eval() adds another
    // call.
    const probe::ScriptCall& call = probe::Seen().scriptCalls.back();
    EXPECT_EQ(call.event, probe::kEchoScriptID);
    EXPECT_EQ(call.object, kApplicationObjectScriptElement);
    // The provider returns the list reversed, which shows that the result came from it and is not
    // the argument handed back.
    EXPECT_EQ(Eval("app.probeNames(['a', 'b', 'c'])"), R"(["c","b","a"])");
    // An empty list stays a list and does not turn into undefined or a missing parameter.
    EXPECT_EQ(Eval("app.probeNames([])"), "[]");
    // An event declared to return nothing gives undefined whatever the provider set.
    EXPECT_EQ(Eval("app.probeQuiet()"), "undefined");
}

TEST_F(ScriptEventTest, TextOutsideTheBasicPlaneCrossesWholeBothWays)
{
    // The provider echoes the text: in as UTF-8 to the plug-in, out as the engine's own string again.
    const struct {
        // A JavaScript literal, then the UTF-8 bytes expected in the output, then whether the
        // returned string equals the one sent. Half of a surrogate pair has no UTF-8 form and
        // becomes U+FFFD, the bytes EF BF BD, so such text prints but does not come back equal. A
        // pair in the wrong order counts as two halves and gives two replacements.
        const char* text;
        const char* printed;
        const char* same;
    } cases[] = {
        {"'\\uD83D\\uDE00 Emoji'", "\xF0\x9F\x98\x80 Emoji", "true"},
        {"'\xF0\x9F\x98\x80 Emoji'", "\xF0\x9F\x98\x80 Emoji", "true"},
        {"'\xF0\x9D\x84\x9E, \xC3\xA9, \xE4\xB8\xAD'", "\xF0\x9D\x84\x9E, \xC3\xA9, \xE4\xB8\xAD", "true"},
        {"'a\\uD83D'", "a\xEF\xBF\xBD", "false"},
        {"'\\uDE00\\uD83D'", "\xEF\xBF\xBD\xEF\xBF\xBD", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        out.str("");
        // The engine is called directly because Eval() would print the strings as JSON, not as the
        // plain bytes to compare.
        const auto failure = engine->Run("test.js", std::string("var t = ") + c.text +
                                                        "; var back = app.probeEcho(t, true, 1)[0];"
                                                        "$.writeln(t); $.writeln(back);"
                                                        "$.writeln(back === t, ' ', back.length === t.length);");
        ASSERT_EQ(failure, std::nullopt);
        // The text sent and the text returned print alike even for a lone half, as printing
        // replaces it too. The lengths match in every case because one replacement character takes
        // the place of one half.
        EXPECT_EQ(out.str(), std::string(c.printed) + "\n" + c.printed + "\n" + c.same + " true\n");
    }
    // A message of the host's that quotes such text.
    EXPECT_EQ(Eval("app.probeEcho({text: 'x', flag: true, count: 1, '\\uD83D\\uDE00': 1})"),
              "failed: test.js:1: Error: probe echo: no parameter named '\xF0\x9F\x98\x80'");
}

TEST_F(ScriptEventTest, AFailedEventThrowsAnErrorNamingEventAndParameter)
{
    // undefined and null both count as missing. Nothing is converted: 1 is no boolean and '1' is
    // no integer. 32768 is one above the largest 16-bit value, and 1.5 fails with the same message
    // as a number out of range.
    const std::pair<const char*, const char*> cases[] = {
        {"app.probeEcho('a', true)", "probe echo: the parameter 'count' is missing"},
        {"app.probeEcho('a', undefined, 1)", "probe echo: the parameter 'flag' is missing"},
        {"app.probeEcho(null, true, 1)", "probe echo: the parameter 'text' is missing"},
        {"app.probeEcho({text: 'a', flag: true})", "probe echo: the parameter 'count' is missing"},
        {"app.probeEcho('a', 1, 1)", "probe echo: the parameter 'flag' must be a boolean"},
        {"app.probeEcho(5, true, 1)", "probe echo: the parameter 'text' must be a string"},
        {"app.probeEcho('a', true, 32768)", "probe echo: the parameter 'count' must be a 16-bit integer"},
        {"app.probeEcho('a', true, 1.5)", "probe echo: the parameter 'count' must be a 16-bit integer"},
        {"app.probeEcho('a', true, '1')", "probe echo: the parameter 'count' must be a 16-bit integer"},
        {"app.probeNames(['a', 1])", "probe names: the parameter 'list' must be a list of strings"},
        {"app.probeNames('a')", "probe names: the parameter 'list' must be a list of strings"},
        {"app.probeRefuse()", "probe refuse: failed with error code 3"},
        // Refused before the provider is called.
        {"app.probeEcho('a', true, 1, 2)", "probe echo: takes 3 parameters, not 4"},
        {"app.probeQuiet(1)", "probe quiet: takes 0 parameters, not 1"},
        {"app.probeEcho({text: 'a', colour: 'red'})", "probe echo: no parameter named 'colour'"},
        {"app.probeEcho(function () {}, true, 1)",
         "probe echo: the parameter 'text' must be a string, number, boolean or array"},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(Eval(std::string("(function () { try { ") + call +
                       "; return 'no error'; } catch (e) { return (e instanceof Error) + ' ' + e.message; } })()"),
                  std::string("\"true ") + message + "\"")
            << call;
}

TEST_F(ScriptEventTest, AnErrorThrownWhileArgumentsAreReadReachesTheScriptAsItself)
{
    // Getters and proxies run script code in the middle of reading the arguments; what they throw
    // must unwind the host's reading and reach the script, with nothing of the call left behind.
    const char* calls[] = {
        "app.probeEcho({get text() { throw new RangeError('boom'); }, flag: true, count: 1})",
        "app.probeNames(Object.defineProperty(['a', 'b'], 1, {get: function () { throw new RangeError('boom'); }}))",
        "app.probeEcho(new Proxy({}, {ownKeys: function () { throw new RangeError('boom'); }}))",
    };
    // The log is shared beyond this fixture, so it is emptied first for the check after the loop.
    probe::Seen().scriptCalls.clear();
    // The throw comes at three points: at a named argument, at the second list element after the
    // first was read, and while the names of the arguments are listed. The name RangeError must
    // survive, so the host may not wrap the error in one of its own.
    for (const char* call : calls)
        EXPECT_EQ(Eval(std::string("(function () { try { ") + call +
                       "; return 'no error'; } catch (e) { return e.name + ' ' + e.message; } })()"),
                  "\"RangeError boom\"")
            << call;
    EXPECT_TRUE(probe::Seen().scriptCalls.empty()) << "no provider is called with half-read arguments";
    // The engine goes on as before.
    EXPECT_EQ(Eval("app.probeEcho('a', true, 2)"), R"(["a","true","2"])");
}

TEST_F(ScriptEventTest, TheProviderStopsAtTheParameterAtFault)
{
    // Starts the log afresh, so that entry 0 below is this test's call.
    probe::Seen().scriptCalls.clear();
    EXPECT_THAT(Eval("app.probeEcho('a', 'yes', 1)"), HasSubstr("'flag' must be a boolean"));
    ASSERT_EQ(probe::Seen().scriptCalls.size(), 1u);
    // 'count' was valid but is not in the list: the provider asked for the text, then for the
    // flag, and stopped there.
    EXPECT_THAT(probe::Seen().scriptCalls[0].requested, ElementsAre(probe::kTextParam, probe::kFlagParam));
    // The uncaught error ends the script with its file and line.
    EXPECT_THAT(engine->Run("fail.js", "\napp.probeRefuse();"),
                testing::Optional(std::string("fail.js:2: Error: probe refuse: failed with error code 3")));
}

/** The probe's resources with its scripting elements' context changed by `change`. */
template <class Change> pmres::ResourceSet WithContext(Change change)
{
    // Works on a copy, so the change does not reach the hosts of other tests.
    pmres::ResourceSet resources = probe::Resources();
    // Each resource is a variant, and get_if skips the kinds that are not scripting elements. Only
    // the first context is changed; at() throws if there is none.
    for (pmres::Resource& r : resources.resources)
        if (auto* elements = std::get_if<pmres::ScriptElements>(&r))
            change(elements->contexts.at(0));
    return resources;
}

TEST(ScriptDeclarations, FaultyEventsAreReportedAndLeftOut)
{
    using K = pmres::ScriptType::Kind;
    pmres::ResourceSet resources = probe::Resources();
    for (pmres::Resource& r : resources.resources)
        if (auto* elements = std::get_if<pmres::ScriptElements>(&r)) {
            // Each of these events has one fault: the first is given to no provider, the second
            // has two parameters called 'a', and the third becomes "probeEcho", a method the probe
            // already has.
            pmres::ScriptEvent orphan{ScriptElementID{0x7E605}, ScriptID{1}, "probe orphan", "", {}, "", {}};
            pmres::ScriptEvent twice = orphan;
            twice.element = ScriptElementID{0x7E606};
            twice.name = "probe twice";
            twice.parameters = {{ScriptID{2}, "a", "", {K::String}}, {ScriptID{3}, "a", "", {K::String}}};
            pmres::ScriptEvent sameName = orphan;
            sameName.element = ScriptElementID{0x7E607};
            sameName.name = "Probe Echo";
            // Inserted at the front so that the last element is still the provider, which the next
            // statement relies on. std::get throws if it is not.
            elements->elements.insert(elements->elements.begin(), {orphan, twice, sameName});
            auto& provider = std::get<pmres::ScriptProviderElement>(elements->elements.back());
            provider.events.push_back(twice.element);
            provider.events.push_back(sameName.element);
            // An event ID that no element declares, which is the fourth fault.
            provider.events.push_back(ScriptElementID{0x7E6FF});
        }
    ProbeHost host(1, {}, resources);
    ASSERT_TRUE(host->Start());
    // The probe's own four methods remain, so a faulty event does not take its provider's other
    // events with it.
    EXPECT_EQ(host->Scripting().MethodsOf(kApplicationObjectScriptElement).size(), 4u);
    // The matcher needs exactly one line for each fault, in any order. Of two events with the same
    // method name, the one listed earlier by the provider is kept.
    EXPECT_THAT(host.DiagnosticLines(),
                testing::UnorderedElementsAre(HasSubstr("the event 0x7E605 'probe orphan' has no provider; left out"),
                                              HasSubstr("'probe twice' is left out: two parameters are named 'a'"),
                                              HasSubstr("'probeEcho' on the object 0x16128 is provided before"),
                                              HasSubstr("names the event 0x7E6FF, which is not declared")));
}

TEST(ScriptContexts, ElementsForAnotherHostAreLeftOut)
{
    // Each case changes a single field of the context, so that field alone must rule the elements
    // out. The locale holds the language in its upper 16 bits and the product in the lower 16.
    const std::pair<const char*, pmres::ResourceSet> cases[] = {
        {"language 3 only", WithContext([](pmres::ScriptContext& c) { c.locale = 3u << 16 | pmres::kAnyProduct; })},
        {"another product", WithContext([](pmres::ScriptContext& c) { c.locale = pmres::kAnyLanguage << 16 | 0x102; })},
        {"another interface", WithContext([](pmres::ScriptContext& c) { c.providerInterface = PMIID{0x7705}; })},
        {"a later version", WithContext([](pmres::ScriptContext& c) { c.version = kHostScriptVersion + 1; })},
    };
    for (const auto& [what, resources] : cases) {
        // The first argument is the host's language, here 1, so a context for language 3 does not
        // fit it.
        ProbeHost host(1, {}, resources);
        ASSERT_TRUE(host->Start());
        EXPECT_TRUE(host->Scripting().MethodsOf(kApplicationObjectScriptElement).empty()) << what;
        EXPECT_THAT(host.DiagnosticLines(),
                    Contains(HasSubstr("scripting elements 10 are declared for no context of this host")))
            << what;
    }
    // The language of the context is the host's.
    ProbeHost german(3, {}, WithContext([](pmres::ScriptContext& c) { c.locale = 3u << 16 | 0x101; }));
    ASSERT_TRUE(german->Start());
    // The same language 3 is accepted once the host runs in it, here with product 0x101 named
    // outright, not as any product.
    EXPECT_EQ(german->Scripting().MethodsOf(kApplicationObjectScriptElement).size(), 4u);
}

} // namespace
