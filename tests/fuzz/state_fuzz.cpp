// Fuzzes state load of one effect (HUX_FUZZ_EFFECT, from HUX_FUZZ_EFFECT_HEADER) through
// both bindings, built into this program: the same bytes go to a CLAP instance (clap.state
// load) and a VST3 instance (IComponent::setState).
// Both must give the same answer and keep the same settings; a refused chunk changes
// nothing; after a load both still process finite audio.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include HUX_FUZZ_EFFECT_HEADER
#include "clap_host.h"
#include "hux/clap/plugin.h"
#include "hux/vst3/plugin.h"
#include "vst3_host.h"

using Effect = HUX_FUZZ_EFFECT;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Pair {
    hux_test::ClapHost clap_host{&hux::clap::Entry<Effect>::entry};
    hux_test::ClapPlugin clap = clap_host.create();
    vst3host::Instance vst3{hux::vst3::Plugin<Effect>::create_instance(nullptr)};
    hux_test::Stereo in{32, 0.25f};

    Pair() {
        check(clap.activate(48000, 1, 32));
        vst3.setup(48000, 32);
    }

    void play() {
        const hux_test::Stereo a = clap.render(in, 32);
        vst3host::Stereo v(32);
        v.l = in.l;
        v.r = in.r;
        const vst3host::Stereo b = vst3.render(v, 32);
        for (std::size_t i = 0; i < 32; ++i)
            check(std::isfinite(a.l[i]) && std::isfinite(a.r[i]) && std::isfinite(b.l[i]) && std::isfinite(b.r[i]));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Pair pair;
    const std::vector<std::uint8_t> chunk(data, data + size);
    const auto before = *pair.clap.save();
    check(pair.vst3.save_state() == before);

    const bool clap_ok = pair.clap.load(chunk);
    const bool vst3_ok = pair.vst3.load_state(chunk) == Steinberg::kResultOk;
    check(clap_ok == vst3_ok);

    const auto after = *pair.clap.save();
    check(pair.vst3.save_state() == after);
    if (!clap_ok) check(after == before);
    if (clap_ok) pair.play();
    return 0;
}
