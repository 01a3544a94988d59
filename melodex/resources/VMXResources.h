#pragma once
// The plug-in's declarations, gathered by topic.

#include <sdk/resources/Declarations.h>

/** Boss classes, implementation list, version record, locale index records. */
void AddVMXClassDeclarations(pmres::ResourceSet& set);
/** String tables 301 and 351. */
void AddVMXStringTables(pmres::ResourceSet& set);
