/*
 * Exports Chorus::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Chorus/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Chorus::Plugin)
HUX_VST3_EXPORT(Chorus::Plugin)
