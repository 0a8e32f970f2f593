/*
 * Exports Crusher::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Crusher/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Crusher::Plugin)
HUX_VST3_EXPORT(Crusher::Plugin)
