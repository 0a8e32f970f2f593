#pragma once

// Shared signal-processing blocks.

#include "hux/dsp/biquad.h"
#include "hux/dsp/delay_line.h"
#include "hux/dsp/fast_math.h"
#include "hux/dsp/frame_lanes.h"
#include "hux/dsp/ftz_daz.h"
#include "hux/dsp/noise.h"
#include "hux/dsp/one_pole.h"
#include "hux/dsp/oscillators.h"
#include "hux/dsp/stereo.h"
#include "hux/dsp/stereo_laws.h"
