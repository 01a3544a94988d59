#include "VMXResources.h"

pmres::ResourceSet PluginResourceDeclarations()
{
    pmres::ResourceSet set;
    AddVMXClassDeclarations(set);
    return set;
}
