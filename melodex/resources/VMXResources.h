#pragma once
// The plug-in's declarations, gathered by topic.

#include <sdk/resources/Declarations.h>

/** Boss classes, implementation list, version record, locale index records. */
void AddVMXClassDeclarations(pmres::ResourceSet& set);
