/*
 * Builds one resource set by passing it through each topic's function in turn.
 */
#include "VMXResources.h"

pmres::ResourceSet PluginResourceDeclarations()
{
    pmres::ResourceSet set;
    AddVMXClassDeclarations(set);
    AddVMXStringTables(set);
    AddVMXActionsAndAboutBox(set);
    AddVMXPanel(set);
    AddVMXScriptElements(set);
    return set;
}
