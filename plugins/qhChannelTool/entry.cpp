/*
 * Exports ChannelTool::Plugin through both the CLAP entry and the VST3 entry macros.
 */
#include "ChannelTool/plugin.h"

#include <hux/clap/entry.h>
#include <hux/vst3/entry.h>

HUX_CLAP_EXPORT(ChannelTool::Plugin)
HUX_VST3_EXPORT(ChannelTool::Plugin)
