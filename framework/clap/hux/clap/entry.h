// Exports the CLAP entry of a deliverable: HUX_CLAP_EXPORT(Effect) in one source file.
// (Placeholder until the CLAP binding lands.)
#pragma once
#define HUX_CLAP_EXPORT(Effect)
