// Exports the CLAP entry of a deliverable: HUX_CLAP_EXPORT(Effect) in one source file defines
// the library's `clap_entry` (the only CLAP symbol it exports) over hux::clap::Plugin<Effect>.
#pragma once

#include <clap/entry.h>

#include "hux/clap/plugin.h"

#define HUX_CLAP_EXPORT(Effect) \
    extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = \
        ::hux::clap::Entry<Effect>::entry;
