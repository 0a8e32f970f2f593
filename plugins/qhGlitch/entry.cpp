/*
 * Exports Glitch::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Glitch/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Glitch::Plugin)
HUX_VST3_EXPORT(Glitch::Plugin)
