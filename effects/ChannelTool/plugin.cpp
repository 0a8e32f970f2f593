#include "ChannelTool/plugin.h"

#include <algorithm>
#include <cmath>

namespace ChannelTool {

namespace {

// A delay parameter in whole samples at `rate`, truncated toward zero. The value is clamped
// to +-100 ms, so the result stays within +-0.1 x rate; NaN counts as no delay.
std::int32_t delay_in_samples(const hux::Parameter& delay, std::uint32_t rate) {
    const float ms = delay.modulated();
    if (std::isnan(ms)) return 0;
    return static_cast<std::int32_t>(static_cast<double>(ms) * 0.001 * static_cast<double>(rate));
}

double sign_of(const hux::ParameterSwitch& invert) { return invert.value >= 0.5f ? -1.0 : 1.0; }

}  // namespace

std::uint32_t Plugin::ring_frames(std::int32_t rate) {
    const std::int32_t r = std::max<std::int32_t>(rate, 1);
    return hux::next_pow2(static_cast<std::uint32_t>(r / 5) + 1u);
}

Plugin::Plugin(hux::IHost& host) : EffectBase(host) {
    param_list = {&delay_l, &delay_r, &delay_link, &invert_l, &invert_r, &flip, &width, &pan, &gain};
    ring.resize(ring_frames(static_cast<std::int32_t>(sample_rate)));
    fresh_frames = ring.mask + 1u;
    // Targets from the defaults; the gains themselves start at zero and fade in over the
    // first block.
    update_delays();
    update_matrix();
}

void Plugin::set_sample_rate(std::int32_t rate) {
    rate = std::max<std::int32_t>(rate, 1);
    ring.resize(ring_frames(rate));
    fresh_frames = ring.mask + 1u;
    sample_rate = static_cast<std::uint32_t>(rate);
    update_delays();
}

void Plugin::reset() {
    fresh_frames = 0;
    clear_stale_reads();
}

void Plugin::on_parameter_change(std::uint32_t id) {
    if (id <= kDelayLink)
        update_delays();
    else if (id < kParamCount)
        update_matrix();
}

void Plugin::update_delays() {
    const std::int32_t n_left = delay_in_samples(delay_l, sample_rate);
    const std::int32_t n_right = delay_link.value >= 0.5f ? n_left : delay_in_samples(delay_r, sample_rate);
    const std::int32_t new_latency = (n_left < 0 || n_right < 0) ? -std::min(n_left, n_right) : 0;
    if (new_latency != latency) {
        latency = new_latency;
        binding->set_latency(latency);
    }
    delay_samples[0] = n_left + latency;
    delay_samples[1] = n_right + latency;
    clear_stale_reads();
}

// Reads at distance d (after the push of each frame) reach back to the frames now at
// distances 0 .. d - 1 before new audio covers them.
void Plugin::clear_stale_reads() noexcept {
    const auto reach = static_cast<std::uint32_t>(std::max(delay_samples[0], delay_samples[1]));
    for (std::uint32_t k = fresh_frames; k < reach; ++k) {
        const std::size_t frame = (ring.write_index - k) & ring.mask;
        ring.frames[2 * frame] = 0.0;
        ring.frames[2 * frame + 1] = 0.0;
    }
    fresh_frames = std::max(fresh_frames, reach);
}

void Plugin::update_matrix() {
    const double p = static_cast<double>(pan.position());  // the stored value, without modulation
    const double pan_left = hux::pan_law(p);
    const double pan_right = hux::pan_law(1.0 - p);
    const double g = static_cast<double>(exp2f(gain.modulated() * 0.16609640419483185f));
    const hux::WidthGains w = hux::width_matrix(static_cast<double>(width.modulated()) * 0.01);
    const double s_left = sign_of(invert_l);
    const double s_right = sign_of(invert_r);
    const GainPair direct{s_left * w.direct * g * pan_left, s_right * w.direct * g * pan_right};
    const GainPair cross{s_right * w.cross * g * pan_left, s_left * w.cross * g * pan_right};
    // Flip first, then polarity per channel after the flip: with the flip the straight
    // path carries the cross gains.
    if (flip.value >= 0.5f) {
        matrix.straight.target = cross;
        matrix.swapped.target = direct;
    } else {
        matrix.straight.target = direct;
        matrix.swapped.target = cross;
    }
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    GainRamp& st = matrix.straight;
    GainRamp& sw = matrix.swapped;
    if (frames == 0) {
        st.step = sw.step = GainPair{};
        return;
    }
    const double inv = 1.0 / static_cast<double>(frames);
    st.step = {(st.target.left - st.current.left) * inv, (st.target.right - st.current.right) * inv};
    sw.step = {(sw.target.left - sw.current.left) * inv, (sw.target.right - sw.current.right) * inv};

    const std::uint32_t d_left = static_cast<std::uint32_t>(delay_samples[0]);
    const std::uint32_t d_right = static_cast<std::uint32_t>(delay_samples[1]);
    const bool bypass = d_left == 0 && d_right == 0;
    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];
    GainPair st_cur = st.current, sw_cur = sw.current;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double a = static_cast<double>(in_l[i]);
        double b = static_cast<double>(in_r[i]);
        if (!bypass) {
            ring.push(a, b);
            const hux::StereoPair<double> y = ring.read_whole(d_left, d_right);
            a = y.left;
            b = y.right;
        }
        st_cur.left += st.step.left;
        st_cur.right += st.step.right;
        sw_cur.left += sw.step.left;
        sw_cur.right += sw.step.right;
        out_l[i] = static_cast<Sample>(st_cur.left * a + sw_cur.left * b);
        out_r[i] = static_cast<Sample>(st_cur.right * b + sw_cur.right * a);
    }
    st.current = st_cur;
    sw.current = sw_cur;

    // While bypassed the ring misses the input, so what it holds goes stale.
    if (bypass)
        fresh_frames = 0;
    else
        fresh_frames = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{fresh_frames} + frames, std::uint64_t{ring.mask} + 1u));
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace ChannelTool
