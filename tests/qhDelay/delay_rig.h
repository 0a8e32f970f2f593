// The delay driven directly through its hooks, on the shared effect rig: hooks run as soon
// as values are set, and settle() lets the time smoother reach the set times.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "Delay/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace delay_test {

using namespace test_support;

struct Rig : EffectRig<Delay::Plugin> {
    // Creation and activation as a binding does them, then the hooks of the default program.
    explicit Rig(std::int32_t rate = 48000) : EffectRig(rate) { exchange(); }

    // Sets plain values (as a state load does) and runs their hooks.
    void set(std::initializer_list<std::pair<std::uint32_t, float>> values) {
        EffectRig::set(values);
        exchange();
    }

    // Runs the input through in blocks of `block_frames`; hooks run before every block.
    Stereo run(const Stereo& in) { return render(in); }

    // One block to take the targets, then a reset, which snaps the glide.
    void settle() {
        silence(block_frames);
        effect.reset();
    }
};

}  // namespace delay_test
