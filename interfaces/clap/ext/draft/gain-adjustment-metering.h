// Gain-adjustment metering (draft extension): the plug-in reports its current gain adjustment
// in dB, negative for reduction. Facts from the published CLAP header
// clap/ext/draft/gain-adjustment-metering.h.
#pragma once

#include "../../plugin.h"

static const CLAP_CONSTEXPR char CLAP_EXT_GAIN_ADJUSTMENT_METERING[] = "clap.gain-adjustment-metering/0";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_gain_adjustment_metering {
    // Current gain adjustment in dB. [audio-thread]
    double(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_gain_adjustment_metering_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_plugin_gain_adjustment_metering_t) == 8 &&
                  offsetof(clap_plugin_gain_adjustment_metering_t, get) == 0,
              "clap_plugin_gain_adjustment_metering_t layout");
#endif
