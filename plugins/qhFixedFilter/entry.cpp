/*
 * Exports FixedFilter::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "FixedFilter/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(FixedFilter::Plugin)
HUX_VST3_EXPORT(FixedFilter::Plugin)
