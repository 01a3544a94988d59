#pragma once
// The activator's side of ActivationFailure.h.

#include <com/IUnknown.h>

#include <string>

namespace com {

/** Records what an activation answered; a failure is also reported under COMRT_VERBOSE. */
HRESULT RecordActivation(HRESULT code, std::string reason = {});

} // namespace com
