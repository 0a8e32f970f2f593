/*
 * Exports Limiter::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Limiter/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Limiter::Plugin)
HUX_VST3_EXPORT(Limiter::Plugin)
