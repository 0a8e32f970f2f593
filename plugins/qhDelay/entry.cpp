/*
 * Exports Delay::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Delay/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Delay::Plugin)
HUX_VST3_EXPORT(Delay::Plugin)
