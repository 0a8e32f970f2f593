/*
 * Exports Erosion::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Erosion/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Erosion::Plugin)
HUX_VST3_EXPORT(Erosion::Plugin)
