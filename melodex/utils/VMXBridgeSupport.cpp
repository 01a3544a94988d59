/*
 * Opens the connection to the player's automation object and converts text between the host and
 * COM. Connect asks for an out-of-process server, so the player runs separately from the host.
 */
#include "utils/VMXBridgeSupport.h"

#include <com/Runtime.h>
#include <sdk/CAlert.h>

namespace VMXBridge {

bool Connect(com::ComPtr<IPlayerApp>& player)
{
    const HRESULT hr = CoCreateInstance(CLSID_PlayerApp, nullptr, CLSCTX_LOCAL_SERVER, IID_IPlayerApp,
                                        player.out_void());
    if (hr == S_OK && player)
        return true;
    player.reset();
    return false;
}

bool TogglePlayPause(IPlayerApp* player, int32 stateStep)
{
    LONG state = 0;
    if (player->get_PlayerState(&state) != S_OK) {
        Alert(stateStep);
        return false;
    }
    if (state == kPlayerPlaying)
        player->Pause();
    else
        player->Play();
    return true;
}

void Alert(int32 step)
{
    PMString text("ERROR Line: ", PMString::kNoTranslate);
    text.AppendNumber(step);
    CAlert::ErrorAlert(text);
}

// A null BSTR is a valid empty string: SysStringLen gives 0 for it, and u"" supplies a pointer.
PMString FromBSTR(BSTR text) { return PMString(text ? text : u"", SysStringLen(text), PMString::kNoTranslate); }

com::BString ToBSTR(const PMString& text)
{
    return com::BString(SysAllocStringLen(text.GrabWString(), UINT(text.CharCount())));
}

} // namespace VMXBridge
