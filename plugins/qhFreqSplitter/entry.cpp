/*
 * Exports FreqSplitter::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "FreqSplitter/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(FreqSplitter::Plugin)
HUX_VST3_EXPORT(FreqSplitter::Plugin)
