// Dialogs from the probe's view resources, resolved through a locale index;
// the dialog's panel, controller and window; the utilities boss; alerts as
// the headless host prints them.

#include "host/ProbeHost.h"

#include <sdk/HostIDs.h>
#include <sdk/IDialogMgr.h>
#include <sdk/IPanelUtils.h>
#include <sdk/UtilsBoss.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace pagehost;
using testing::ElementsAre;
using testing::HasSubstr;

// Begins with a line break, so the first line of the shown text is empty.
constexpr const char* kAboutText = "\nProbe, version 1\nfor the host's tests";
constexpr const char* kAboutItem = "Help:About Plug-ins:Probe Maker:Probe About...";

// With isLocaleIndex set, the ID names an index that leads to a view for the locale; without it,
// the ID names the view itself. The locale is the one the host reports when the probe is started
// without another.
ResourceLocator ViewAt(RsrcID id, bool isLocaleIndex, PluginID plugin = probe::kPluginID, RsrcType type = RsrcType{501})
{
    return ResourceLocator(PMLocaleId{0x101, 1}, plugin, type, id, isLocaleIndex ? kTrue : kFalse);
}

TEST(HeadlessAlerts, PrintTheTextsOwnLinesIndentedUnderTheFirst)
{
    // CR LF, a lone CR and a lone LF each count as one break. Further lines are indented by seven
    // spaces, the width of "alert: ", but an empty line gets no indent, and breaks at the end are
    // dropped.
    const struct {
        const char* text;
        const char* printed;
    } cases[] = {
        {"ERROR Line: 12", "alert: ERROR Line: 12\n"},
        {"Welcome\nto the host", "alert: Welcome\n       to the host\n"},
        {"a\n\nb", "alert: a\n\n       b\n"},
        {"Windows\r\nline\rends", "alert: Windows\n       line\n       ends\n"},
        {"ends with breaks\n\n", "alert: ends with breaks\n"},
        {"", "alert: \n"},
        {"\nfirst line empty", "alert: \n       first line empty\n"},
    };
    for (const auto& c : cases) {
        // A new stream and front end for each case, so that the output and the list of alert texts
        // hold this alert alone.
        std::ostringstream out;
        HeadlessFrontEnd front(out);
        Alert alert;
        alert.text = c.text;
        alert.buttons = {"OK", "Cancel"};
        alert.defaultButton = 2;
        // The headless front end answers at once with the alert's default button, here 2 of two,
        // so a run without a window doesn't wait for anyone.
        EXPECT_EQ(front.ShowAlert(alert), 2) << c.text;
        EXPECT_EQ(out.str(), c.printed) << c.text;
        EXPECT_EQ(front.AlertTexts(), std::vector<std::string>{c.text}) << "kept as the plug-in gave it";
    }
}

TEST(Dialogs, TheAboutItemOpensTheViewOfTheLocaleUntilOkIsPressed)
{
    struct Case {
        uint32 locale;
        std::string title;
        std::string caption;
    };
    // The title is split after "\xC3\x9C", the UTF-8 bytes of a capital U with umlaut, because a
    // hex escape takes in all hex digits that follow, and the "be" of "ber" are such digits. The
    // caption "View 252" shows that locale 3 led to another view, not just to other words.
    for (const Case& c : {Case{1, "About the Probe", "Caption"}, Case{3,
                                                                     "\xC3\x9C"
                                                                     "ber die Sonde",
                                                                     "View 252"}}) {
        ProbeHost probe(c.locale);
        ASSERT_TRUE(probe->Start());
        ASSERT_EQ(probe->Menus().Choose(kAboutItem), MenuManager::Choice::kChosen);
        HostDialog* dialog = probe->Headless().OpenDialog();
        ASSERT_NE(dialog, nullptr) << probe.diagnostics.str();
        EXPECT_EQ(dialog->Title(), c.title);
        EXPECT_THAT(dialog->Texts(), ElementsAre(kAboutText, c.caption)) << "the hidden text is not shown";
        EXPECT_THAT(dialog->Pictures(), ElementsAre(ShownPicture{4, 2}));
        EXPECT_THAT(dialog->Buttons(), ElementsAre("OK"));

        // A button the dialog doesn't have is refused and leaves it open, so OK can still be
        // pressed on the same dialog.
        EXPECT_FALSE(dialog->Press("Cancel"));
        EXPECT_TRUE(dialog->Press("OK"));
        EXPECT_EQ(probe->Headless().OpenDialog(), nullptr);
        EXPECT_TRUE(probe->Dialogs().Dialogs().empty());
        // Shut down before the diagnostics are read, so that faults found while closing count too.
        probe->Shutdown();
        EXPECT_THAT(probe.DiagnosticLines(), testing::IsEmpty());
    }
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(probe->Start()); }

    // Creates a dialog as a plug-in does, through the application's dialog manager. The tests
    // don't release the result, which stays with the manager until shut-down; it is null when
    // there is no manager or no view.
    IDialog* Create(const ResourceLocator& resource)
    {
        InterfacePtr<IDialogMgr> dialogs(probe->Application(), IID_IDIALOGMGR);
        return dialogs ? dialogs->CreateNewDialog(resource, IDialog::kModal, kTrue, kTrue) : nullptr;
    }

    ProbeHost probe;
};

TEST_F(DialogTest, AViewThatCannotBeFoundGivesNoDialog)
{
    // Each case stops at a different step: the plug-in, the index, the index's entry for the
    // locale, then the view. Index 300 is found and leads to view 301, which doesn't exist, so the
    // fault names 301.
    const std::pair<ResourceLocator, const char*> cases[] = {
        {ViewAt(RsrcID{250}, true, PluginID{0x1234}), "plug-in 0x1234 is not loaded"},
        {ViewAt(RsrcID{251}, true), "no locale index 251 of type 501"},
        {ViewAt(RsrcID{260}, true), "locale index 260 of plug-in 0x7E600 has no entry for product 0x101, language 0x1"},
        {ViewAt(RsrcID{300}, true, probe::kPluginID, RsrcType{504}), "no view 301 of type 504"},
        {ViewAt(RsrcID{250}, false), "no view 250 of type 501"},
    };
    for (const auto& [resource, fault] : cases) {
        // Emptied so that each case is checked against its own single line.
        probe.diagnostics.str("");
        EXPECT_EQ(Create(resource), nullptr) << fault;
        EXPECT_THAT(probe.DiagnosticLines(), ElementsAre(HasSubstr(fault)));
    }
}

TEST_F(DialogTest, TheControllerAndTheWindowSetWhatTheDialogShows)
{
    IDialog* dialog = Create(ViewAt(RsrcID{252}, false));
    ASSERT_NE(dialog, nullptr);
    // QueryDialogPanel hands over a reference; the temporary pointer releases it at the end of the
    // statement, once Find has used it.
    HostDialog* shown = probe->Dialogs().Find(InterfacePtr<IPMUnknown>(dialog->QueryDialogPanel()).get());
    ASSERT_EQ(shown, dialog);
    EXPECT_EQ(shown->Title(), "Probe dialog") << "the view's title key, translated";
    EXPECT_THAT(shown->Texts(), ElementsAre("", "View 252"));
    {
        // The block ends the references to the panel, controller and window before the host is
        // shut down below.
        InterfacePtr<IPMUnknown> panel(dialog->QueryDialogPanel());
        InterfacePtr<IDialogController> controller(panel.get(), IID_IDIALOGCONTROLLER);
        ASSERT_TRUE(controller);
        controller->SetTextControlData(
            probe::kAboutTextWidgetID, PMString("0x7E600kProbeCaptionKey"), nullptr, kTrue, kTrue);
        // This text belongs to the hidden widget, so it must not turn up among the shown texts.
        // The next call names a widget the view doesn't have; it changes nothing and adds no
        // diagnostic.
        controller->SetTextControlData(
            WidgetID{0x7E601}, PMString("now set", PMString::kNoTranslate), nullptr, kTrue, kTrue);
        controller->SetTextControlData(WidgetID{0x7E6FF}, PMString("nowhere"), nullptr, kTrue, kTrue);
        InterfacePtr<IPMUnknown> windowObject(dialog->QueryWindow());
        InterfacePtr<IWindow> window(windowObject.get(), IID_IWINDOW);
        ASSERT_TRUE(window);
        window->SetTitle(PMString("0x7E600kProbeTitleKey", PMString::kNoTranslate));
        EXPECT_EQ(window->GetTitle(), PMString("0x7E600kProbeTitleKey"));
    }
    EXPECT_THAT(shown->Texts(), ElementsAre("Caption", "View 252")) << "a key shows its text; hidden stays hidden";
    EXPECT_EQ(shown->Title(), "0x7E600kProbeTitleKey") << "no key: shown as it stands";
    EXPECT_EQ(probe->Headless().OpenDialog(), nullptr) << "not opened";

    // The manager keeps dialogs that were never opened until shut-down.
    EXPECT_NE(Create(ViewAt(RsrcID{250}, true)), nullptr);
    EXPECT_EQ(probe->Dialogs().Dialogs().size(), 2u);
    probe->Shutdown();
    EXPECT_THAT(probe.DiagnosticLines(), testing::IsEmpty());
}

TEST_F(DialogTest, PlugInsReachTheHostsLocaleAndUtilities)
{
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(WLocaleSetting::GetLocale(), (PMLocaleId{0x101, 1}));
    InterfacePtr<IPanelUtils> utils(UtilsBoss::QueryUtils<IPanelUtils>());
    ASSERT_TRUE(utils);
    EXPECT_EQ(utils->QueryPanelByWidgetID(WidgetID{0xA8230}), nullptr) << "no panel was shown (PanelTest)";

    // Given up before shut-down, so that no reference to the utilities outlives the host.
    // Afterwards both static calls still return, with an empty locale and a null pointer.
    utils.reset();
    probe->Shutdown();
    EXPECT_EQ(WLocaleSetting::GetLocale(), PMLocaleId{}) << "no host";
    EXPECT_EQ(UtilsBoss::QueryUtils<IPanelUtils>(), nullptr);
}

} // namespace
