#pragma once
// The plug-in's utility module: the player bridge, the about box, preference
// access and the log-level refresh. Static operations, main thread only.

class VMXUtils {
public:
    /**
     * Fetches the log level from the maker's shared services and tells them
     * the plug-in did so. Without the services the level stays as it was.
     */
    static void RefreshLogLevel();
};
