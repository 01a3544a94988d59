#pragma once
// Identifiers of the maker's shared services, which every Velmar plug-in uses.

#include <sdk/IDs.h>

inline constexpr uint32 kVelmarPrefix = 0x64F00;
inline constexpr PluginID kVelmarCommonPluginID{kVelmarPrefix};

inline constexpr PMIID IID_IVELMARCOMMON{kVelmarPrefix + 0};
inline constexpr PMIID IID_IVELMARLOGSETTINGS{kVelmarPrefix + 2};

/** Broadcast on the session workspace's subject, protocol IID_IVELMARCOMMON, when the log settings changed. */
inline constexpr MessageID kVelmarLogSettingsChangedMessage{kVelmarPrefix + 0};

/** The about text widget of Velmar about boxes. */
inline constexpr WidgetID kVelmarAboutTextWidgetID{kVelmarPrefix + 0x1E};
