// The probe's declarations for the resource compiler.
#include "Probe.h"

#include <rescomp/Declarations.h>

pmres::ResourceSet PluginResourceDeclarations() { return probe::Resources(); }
