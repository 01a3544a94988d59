/*
 * Numbers the plug-in's class and its implementations from kVelmarPrefix, each kind starting at
 * offset 0, so both use 0x64F00.
 */
#pragma once
// The shared-services plug-in's own classes and implementations.

#include <velmar/VelmarIDs.h>

inline constexpr ClassID kVelmarStartupShutdownBoss{kVelmarPrefix + 0};

inline constexpr ImplementationID kVelmarCommonImpl{kVelmarPrefix + 0};
inline constexpr ImplementationID kVelmarLogSettingsImpl{kVelmarPrefix + 1};
inline constexpr ImplementationID kVelmarSettingsWatcherImpl{kVelmarPrefix + 2};
