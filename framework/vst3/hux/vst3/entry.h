// Exports the VST3 module entry points of a deliverable: HUX_VST3_EXPORT(Effect) in one
// source file. (Placeholder until the VST3 binding lands.)
#pragma once
#define HUX_VST3_EXPORT(Effect)
