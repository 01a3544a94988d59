// The probe plug-in's code: its plug-in object, two action components and a script provider.

#include "Probe.h"

#include <sdk/CActionComponent.h>
#include <sdk/CAlert.h>
#include <sdk/CScriptProvider.h>
#include <sdk/FactoryTypes.h>
#include <sdk/HostIDs.h>
#include <sdk/IDialogMgr.h>
#include <sdk/ISession.h>
#include <sdk/ImplementationFunctions.h>
#include <sdk/InterfacePtr.h>
#include <sdk/ResourceLocator.h>

namespace probe {
namespace {

// Carries out the probe's actions and scripting events and records each call, so that tests can
// compare what the host passed in with what they expect. Register hands the host factories for the
// two action components and the script provider, under the implementation IDs that the class
// declarations name. Objects built from them write to the one record behind Seen(), which Load
// clears. The session pointer lives from Load to Unload, and the about dialog reaches the
// application through it.
ISession* gSession = nullptr;

void OpenAboutBox()
{
    InterfacePtr<IApplication> application(gSession ? gSession->QueryApplication() : nullptr);
    InterfacePtr<IDialogMgr> dialogs(application.get(), IID_IDIALOGMGR);
    if (!dialogs)
        return;
    // 250 is the ID of a locale index, not of a view: it leads to view 252 for language 3 and to
    // 251 for other languages.
    const ResourceLocator about(WLocaleSetting::GetLocale(), kPluginID, RsrcType{501}, RsrcID{250}, kTrue);
    IDialog* dialog = dialogs->CreateNewDialog(about, IDialog::kModal, kTrue, kTrue);
    if (!dialog)
        return;
    // The text widget is declared with empty text, so the about text has to be set here, before
    // the dialog opens.
    InterfacePtr<IPMUnknown> panel(dialog->QueryDialogPanel());
    if (InterfacePtr<IDialogController> controller(panel.get(), IID_IDIALOGCONTROLLER); controller)
        controller->SetTextControlData(
            kAboutTextWidgetID, PMString("0x7E600kProbeAboutTextKey"), nullptr, kTrue, kTrue);
    // Translated here, before the window gets it: the key gives "Über die Sonde" from table 302
    // and "About the Probe" from table 301.
    PMString title("0x7E600kProbeTitleKey");
    title.Translate();
    InterfacePtr<IPMUnknown> windowObject(dialog->QueryWindow());
    if (InterfacePtr<IWindow> window(windowObject.get(), IID_IWINDOW); window)
        window->SetTitle(title);
    dialog->Open(nullptr);
}

/** Records every call; carries out the probe's actions. */
template <uint32 Class> class Component : public CActionComponent {
public:
    // Both instantiations count into the same two totals, so the totals don't tell the component
    // classes apart.
    explicit Component(IPMUnknown* boss) : CActionComponent(boss) { ++Seen().componentsBuilt; }
    ~Component() override { ++Seen().componentsDestroyed; }

    void DoAction(IActiveContext* context, ActionID action, GSysPoint point, IPMUnknown* widget) override
    {
        // Recorded before anything is carried out, so actions without a branch below, such as
        // kOtherAction, are seen too. Context and widget are kept only as present or not, so the
        // record holds no pointers that could go stale.
        Seen().actions.push_back({ClassID{Class}, action, context != nullptr, point, widget != nullptr});
        if (action == kAboutAction)
            OpenAboutBox();
        else if (action == kPlayAction)
            CAlert::ErrorAlert(PMString("0x7E600kProbePlayedKey"));
        else if (action == kCheckAction)
            Seen().checked = !Seen().checked;
    }

    void UpdateActionStates(IActiveContext*, IActionStateList* list, GSysPoint, IPMUnknown*) override
    {
        std::vector<std::pair<ActionID, int16>> given;
        for (int32 i = 0; i < list->Length(); ++i) {
            // The state is copied before the code below changes it, so the record shows what the
            // host filled in and not the probe's answer.
            given.emplace_back(list->GetNthAction(i), list->GetNthActionState(i));
            if (list->GetNthAction(i) == kCheckAction)
                list->SetNthActionState(i, Seen().checked ? int16(kEnabledAction | kSelectedAction) : kEnabledAction);
            else if (list->GetNthAction(i) == kNeverEnabledAction)
                list->SetNthActionState(i, 0);
        }
        Seen().updates.push_back(std::move(given));
    }

    using CActionComponent::DoAction;
    using CActionComponent::UpdateActionStates;
};

/** Carries out the probe's scripting events and records each call. */
class ScriptProvider : public CScriptProvider {
public:
    explicit ScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode HandleEvent(ScriptID event, IScriptEventData* data, IScript* object) override
    {
        // The entry is added first, so a call that fails is recorded as well. The reference points
        // into the vector and stays valid only while no further entry is added during this call.
        ScriptCall& call = Seen().scriptCalls.emplace_back();
        call.event = event;
        call.object = object ? object->GetObjectType() : ScriptElementID{};
        // Notes the code before asking for it. The outcome of the extraction shows when the
        // caller's getter succeeds or fails on the value.
        auto read = [&](ScriptID code, ScriptData& value) {
            call.requested.push_back(code);
            data->ExtractRequestData(code, value);
        };
        K2Vector<ScriptData> result;
        auto answer = [&](const PMString& text) {
            ScriptData item;
            item.SetPMString(text);
            result.push_back(item);
        };
        // Stops at the first parameter that can't be read, so the requested codes show how far it
        // came. Text "a", flag true and count 7 answer "a", "true", "7"; if the flag fails, the
        // count is never asked for.
        if (event == kEchoScriptID) {
            ScriptData text, flag, count;
            PMString t;
            bool16 f = 0;
            int16 c = 0;
            read(kTextParam, text);
            if (text.GetPMString(t) != kSuccess)
                return kFailure;
            read(kFlagParam, flag);
            if (flag.GetBoolean(&f) != kSuccess)
                return kFailure;
            read(kCountParam, count);
            if (count.GetInt16(&c) != kSuccess)
                return kFailure;
            answer(t);
            answer(PMString(f ? "true" : "false"));
            PMString n;
            n.AppendNumber(c);
            answer(n);
        } else if (event == kNamesScriptID) {
            ScriptData list;
            K2Vector<ScriptData> items;
            read(kListParam, list);
            if (list.GetList(items) != kSuccess)
                return kFailure;
            // The signed index makes an empty list start at -1, which skips the loop and answers
            // an empty list. Entries a, b, c come back as c, b, a.
            for (int i = items.size() - 1; i >= 0; --i) {
                PMString name;
                if (items[i].GetPMString(name) != kSuccess)
                    return kFailure;
                answer(name);
            }
        } else if (event == kQuietScriptID) {
            answer(PMString("ignored"));
        } else if (event == kRefuseScriptID) {
            // Leaves before SetReturnData, so the host gets the code and no result.
            return 3;
        } else {
            return kFailure;
        }
        ScriptData value;
        // Answers go back as one list, even when there is only a single entry.
        value.SetList(result);
        data->SetReturnData(value);
        return kSuccess;
    }

    using CScriptProvider::HandleEvent;
};

template <class Impl> void Add(IImplementationRegistry& registry, uint32 owner, ImplementationID id)
{
    registry.RegisterImplementation(owner, id, &ImplementationFunctions<Impl>::Create,
        &ImplementationFunctions<Impl>::Destroy, &ImplementationFunctions<Impl>::Size, nullptr, 0);
}

class ProbePlugIn final : public IPlugIn {
public:
    bool Load(ISession* session) override
    {
        gSession = session;
        // Assigns to the existing object, so references from earlier Seen() calls stay valid and
        // now show an empty record.
        Seen() = {};
        return true;
    }
    bool Unload() override
    {
        // Leaves the record alone, so it can still be read after unloading.
        gSession = nullptr;
        return true;
    }
    bool CanUnloadWhileRunning() override { return false; }
    bool IsRequiredAtStartup() override { return true; }
    void ApplicationStateChanged(int32) override {}
    PluginID GetPluginID() const override { return id_; }
    void SetPluginID(PluginID id) override { id_ = id; }
    IDFile GetResourceFile() const override { return {}; }
    void Register(uint32 id, ISession* session) override
    {
        InterfacePtr<IImplementationRegistry> registry(session, IID_IIMPLEMENTATIONREGISTRY);
        if (!registry)
            return;
        // The template argument is the class that the component writes into its recorded calls. It
        // has to be the class that the class table binds to this implementation, or the record
        // would name the wrong component.
        Add<Component<kComponentBoss.Get()>>(*registry, id, kComponentImpl);
        Add<Component<kOtherComponentBoss.Get()>>(*registry, id, kOtherComponentImpl);
        Add<ScriptProvider>(*registry, id, kScriptProviderImpl);
    }

private:
    PluginID id_;
};

} // namespace

Observed& Seen()
{
    // Built on first use, so a component's constructor can count itself without depending on the
    // order of static initialisation.
    static Observed seen;
    return seen;
}

} // namespace probe

extern "C" __attribute__((visibility("default"))) IPlugIn* GetPlugIn()
{
    // Each call returns this same static object, so the caller must not delete it.
    static probe::ProbePlugIn plugin;
    return &plugin;
}
