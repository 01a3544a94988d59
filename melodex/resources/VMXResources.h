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

/** The about box's logo as a Windows bitmap file. */
std::vector<std::uint8_t> VMXLogoBitmap();
