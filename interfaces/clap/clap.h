// Our declarations of the CLAP 1.2.3 plug-in ABI, the part that the hux binding and the test
// host use, at the published include paths.
#pragma once

#include "entry.h"
#include "factory/plugin-factory.h"
#include "ext/audio-ports.h"
#include "ext/latency.h"
#include "ext/params.h"
#include "ext/state.h"
#include "ext/draft/gain-adjustment-metering.h"
