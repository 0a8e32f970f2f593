/*
 * Exports Reverb::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Reverb/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Reverb::Plugin)
HUX_VST3_EXPORT(Reverb::Plugin)
