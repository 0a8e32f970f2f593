/*
 * Exports Clipper::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "Clipper/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(Clipper::Plugin)
HUX_VST3_EXPORT(Clipper::Plugin)
