#pragma once
// What a plug-in's declaration sources define for the resource compiler.

#include <sdk/resources/Declarations.h>

/** Everything the plug-in declares; defined once across its declaration sources. */
pmres::ResourceSet PluginResourceDeclarations();
