// qhDualFilter: the dual filter as a CLAP plug-in and a VST3 plug-in.
#include "ModFilter/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(ModFilter::Plugin)
HUX_VST3_EXPORT(ModFilter::Plugin)
