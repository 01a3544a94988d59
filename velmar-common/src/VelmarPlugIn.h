#pragma once
// The shared-services plug-in object and its session.

#include <sdk/IPlugIn.h>

#include <string>

class ISession;

/** The host's session while the plug-in is loaded; null otherwise. Not counted. */
extern ISession* gVelmarSession;

/** The host's data folder, or empty without a session. */
std::string VelmarDataFolder();
