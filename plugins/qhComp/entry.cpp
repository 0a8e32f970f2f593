/*
 * Exports Comp::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Comp/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Comp::Plugin)
HUX_VST3_EXPORT(Comp::Plugin)
