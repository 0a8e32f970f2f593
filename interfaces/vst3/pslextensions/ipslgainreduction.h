// Gain-reduction report to the host (PreSonus plug-in extension, public domain interface
// published as ipslgainreduction.h). The value is 0 dB or negative.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Presonus {

class IGainReductionInfo : public Steinberg::FUnknown {
public:
    virtual double PLUGIN_API getGainReductionValueInDb() = 0;

    static constexpr Steinberg::FUID iid{0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198};
};

}  // namespace Presonus
