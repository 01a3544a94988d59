#pragma once
// The plug-in's declarations, gathered by topic.

#include <sdk/resources/Declarations.h>

#include <cstdint>
#include <vector>

/** Boss classes, implementation list, version record, locale index records. */
void AddVMXClassDeclarations(pmres::ResourceSet& set);
/** Action list, menu list, the about dialog (view 251) and its logo (picture 101). */
void AddVMXActionsAndAboutBox(pmres::ResourceSet& set);
/** String tables 301 and 351. */
void AddVMXStringTables(pmres::ResourceSet& set);
/** The panel (view 701), its tool tips, panel list entry, detail levels and button icons. */
void AddVMXPanel(pmres::ResourceSet& set);
/** The scripting elements (resource 10): the events and their provider. */
void AddVMXScriptElements(pmres::ResourceSet& set);

/** The about box's logo as a Windows bitmap file. */
std::vector<std::uint8_t> VMXLogoBitmap();

/** The panel's button icons, 135 to 146. */
std::vector<pmres::Icon> VMXIcons();
