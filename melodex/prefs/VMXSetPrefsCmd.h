#pragma once
// The set-preferences command: copies the fields marked on its scratch record
// into the stored record its item list names.

#include <sdk/Command.h>

class VMXSetPrefsCmd : public Command {
public:
    explicit VMXSetPrefsCmd(IPMUnknown* boss);

    bool16 LowMemIsOK() const override { return 0; }
    ~VMXSetPrefsCmd() override = default;

protected:
    void Do() override;
    void DoNotify() override {}
    void Undo() override {}
    void Redo() override {}
    /** "Set PRoX Prefs", a new string the host takes over. */
    PMString* CreateName() override;
};
