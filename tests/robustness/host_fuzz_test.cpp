// Seeded sessions of what a fuzzing host sends, for every deliverable through both bindings
// (VST3 with 32-bit and, where offered, 64-bit samples): any sample rate from 1000 to 200000
// Hz, reactivation at another rate, blocks of 1 to 10000 frames of varying size, input and
// output in the same memory or apart, input from -80 to +20 dBFS under gain ramps of up to
// 10 dB/s, parameter values (and CLAP modulation) at random offsets inside blocks, value texts
// both ways, state saved and loaded between blocks, resets, and a transport with odd tempos,
// time signatures and positions. Every output sample of every output port must be finite, and
// output buffers the plug-in leaves unwritten show (they start as NaN).
//
// Each session is deterministic per seed. A failure names the seed, the deliverable, the
// interface and the step, with the steps before it; QH_SOAK_SEED=<seed> runs only that seed,
// QH_SOAK_SECONDS=<s> lengthens every session to at least s seconds of audio (the first steps
// stay the same).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <sstream>

#include "drivers.h"

using namespace robust;

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Seeds 1..kSeeds per deliverable and interface, kSteps steps each (sized for CI; the
// sanitizer build, 3 to 5 times slower, runs a sixth of the work).
constexpr int kSeeds = kSanitized ? 4 : 16;
// The sanitizer build runs 4 seeds of 200 steps, which is 800 steps, against 16 of 300, which is
// 4800: one sixth of the work.
constexpr int kSteps = kSanitized ? 200 : 300;

// These bounds are shared by draw_rate, draw_max_block and draw_frames. kLargestBlock also sizes
// the input arrays in run_steps, so no drawn block may exceed it.
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 200000.0;
constexpr std::uint32_t kLargestBlock = 10000;

// This is the cap that run_steps passes to Transport::mutate. The largest drawn tempo, 1e9, equals
// it, while zero and negative tempos pass the cap unchanged.
constexpr double kHighestTempo = 1.0e9;

// The seed is parsed in base 10. A text strtoull cannot read gives 0, so that run uses seed 0
// alone.
std::vector<std::uint64_t> seeds() {
    if (const char* s = std::getenv("QH_SOAK_SEED")) return {std::strtoull(s, nullptr, 10)};
    std::vector<std::uint64_t> list;
    for (int i = 1; i <= kSeeds; ++i) list.push_back(static_cast<std::uint64_t>(i));
    return list;
}

// atof answers 0 for unreadable text, so an unset or bad value leaves every session at kSteps
// steps.
double soak_seconds() {
    const char* s = std::getenv("QH_SOAK_SECONDS");
    return s ? std::atof(s) : 0.0;
}

// FNV-1a, so that a seed's session does not depend on the standard library's hash.
std::uint64_t fnv(const std::string& text) {
    // For each byte, FNV-1a XORs the byte in and then multiplies by the FNV prime, starting from
    // the FNV offset basis.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

using Rng = std::mt19937_64;

// The result is uniform in [lo, hi).
double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
// Both ends are inclusive, so between(rng, 0, 5) yields six values.
std::uint32_t between(Rng& rng, std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
}
// The draw from [0, 1) is always below 1, so p = 1 is always true and p = 0 is never true.
bool chance(Rng& rng, double p) { return uniform(rng, 0.0, 1.0) < p; }
// Each octave gets equal weight: over 10 to 20000 Hz, the band 10 to 20 Hz is as likely as 10 to
// 20 kHz.
double log_uniform(Rng& rng, double lo, double hi) { return std::exp(uniform(rng, std::log(lo), std::log(hi))); }

// ---------------------------------------------------------------------------------------------
// What the host sends

// Input: noise, a sine, a square, clicks, DC or silence, at a level between -80 and +20 dBFS
// that ramps at up to 10 dB/s and turns at those bounds.
class Signal {
public:
    // The dB range maps to linear 1e-4 to 10, exactly kLow to kHigh.
    explicit Signal(Rng& rng) : gain_(std::pow(10.0, uniform(rng, -80.0, 20.0) / 20.0)) {
        slope_ = uniform(rng, -10.0, 10.0);
        // kind_ indexes both the switch in fill and kinds in describe. Value 5 reaches the default
        // case, which is silence.
        kind_ = between(rng, 0, 5);
        // The first frequency is not capped by the rate; only redraws in fill are held below half
        // the rate.
        frequency_ = log_uniform(rng, 10.0, 20000.0);
    }

    void fill(Rng& rng, float* l, float* r, std::uint32_t frames, double rate) {
        if (chance(rng, 0.03)) kind_ = between(rng, 0, 5);
        // The lowest rate is 1000 Hz, so this range is at least 10 to 500 Hz.
        if (chance(rng, 0.03)) frequency_ = log_uniform(rng, 10.0, 0.5 * rate);
        if (chance(rng, 0.05)) slope_ = uniform(rng, -10.0, 10.0);
        // Per-sample gain factor: at 10 dB/s and 48000 Hz it is 10^(10/20/48000), about 1.000024.
        // After 48000 samples the gain has risen by 10 dB.
        double ratio = std::pow(10.0, slope_ / 20.0 / rate);
        const double step = frequency_ / rate;
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (std::uint32_t i = 0; i < frames; ++i) {
            gain_ *= ratio;
            // The ramp turns only while it still moves outward. Gain can pass a bound by one
            // sample's factor, and testing the direction keeps it from flipping again on the next
            // sample.
            if ((gain_ > kHigh && ratio > 1.0) || (gain_ < kLow && ratio < 1.0)) {
                ratio = 1.0 / ratio;
                slope_ = -slope_;
            }
            // phase_ advances by cycles per sample and wraps back into [0, 1).
            phase_ += step;
            phase_ -= std::floor(phase_);
            double a = 0.0, b = 0.0;
            switch (kind_) {
                case 0:
                    a = unit(rng);
                    b = unit(rng);
                    break;
                case 1:
                    // The phase is scaled to a full turn. The left channel gets the sine and the
                    // right the cosine of the same phase.
                    a = std::sin(6.283185307179586 * phase_);
                    b = std::cos(6.283185307179586 * phase_);
                    break;
                case 2:
                    a = b = phase_ < 0.5 ? 1.0 : -1.0;
                    break;
                case 3:
                    // phase_ < step holds for the one sample right after each wrap. At 100 Hz and
                    // 48000 Hz the step is about 0.0021, giving one 1.0 sample every 480 samples.
                    a = b = phase_ < step ? 1.0 : 0.0;
                    break;
                case 4:
                    // DC has opposite signs on the two channels.
                    a = 1.0;
                    b = -1.0;
                    break;
                default:
                    break;
            }
            // At +20 dBFS samples reach 10, well beyond full scale.
            l[i] = static_cast<float>(a * gain_);
            r[i] = static_cast<float>(b * gain_);
        }
    }

    std::string describe() const {
        static const char* kinds[] = {"noise", "sine", "square", "clicks", "DC", "silence"};
        std::ostringstream s;
        // The level is the current gain_ in dB, which is reported even for silence.
        s << kinds[kind_] << " at " << 20.0 * std::log10(gain_) << " dBFS, " << slope_ << " dB/s";
        return s.str();
    }

private:
    static constexpr double kHigh = 10.0;     // +20 dBFS
    static constexpr double kLow = 1.0e-4;    // -80 dBFS
    double gain_;
    double slope_ = 0.0;
    std::uint32_t kind_ = 0;
    double frequency_ = 440.0;
    double phase_ = 0.0;
};

// The host's transport, advanced by the test after every block.
struct Transport {
    // A fresh Transport is present, playing at 120 BPM in 4/4 at position zero.
    bool present = true, playing = true, has_tempo = true;
    double tempo = 120.0;
    double beats = 0.0, seconds = 0.0;
    int numerator = 4, denominator = 4;

    // One odd change; tempos stay at or below `highest`.
    std::string mutate(Rng& rng, double highest) {
        std::ostringstream s;
        // There are eight cases, and cases 3 to 5 all change the tempo, so 3 in 8 mutations are
        // tempo changes.
        switch (between(rng, 0, 7)) {
            case 0:
                present = !present;
                s << (present ? "transport given" : "no transport");
                break;
            case 1:
                playing = !playing;
                s << (playing ? "playing" : "stopped");
                break;
            case 2:
                has_tempo = !has_tempo;
                s << (has_tempo ? "tempo given" : "no tempo");
                break;
            case 3:
            case 4:
            case 5: {
                // All six candidates are drawn, left to right, before one is picked. Every tempo
                // change therefore uses the same number of random draws, and the rest of the
                // session stays the same per seed.
                const double pick[] = {uniform(rng, 20.0, 300.0), 0.0,  -uniform(rng, 1.0, 300.0),
                                       log_uniform(rng, 1e-6, 1.0), log_uniform(rng, 1e3, 1e9),
                                       uniform(rng, 1.0, 999.0)};
                // Only large tempos are capped. Zero, negative and tiny tempos reach the plug-in
                // unchanged.
                tempo = std::min(pick[between(rng, 0, 5)], highest);
                s << "tempo " << tempo;
                break;
            }
            case 6:
                // Positions may be negative, down to -64 beats and -10 s.
                beats = uniform(rng, -64.0, 1.0e5);
                seconds = uniform(rng, -10.0, 1.0e5);
                s << "position " << beats << " beats, " << seconds << " s";
                break;
            default:
                numerator = static_cast<int>(between(rng, 1, 64));
                // The denominator is a power of two from 1 to 64, and the numerator runs from 1 to
                // 64.
                denominator = 1 << between(rng, 0, 6);
                s << "time signature " << numerator << "/" << denominator;
                break;
        }
        return s.str();
    }

    void advance(std::uint32_t frames, double rate) {
        // While stopped, the position stays put, although blocks still run.
        if (!playing) return;
        const double secs = frames / rate;
        seconds += secs;
        // With a zero or negative tempo, beats stand still or run backwards.
        if (std::isfinite(tempo)) beats += secs * tempo / 60.0;
        // Keep positions where the hosts' fixed-point and sample counts hold them.
        if (!(std::fabs(beats) < 1.0e6)) beats = std::fmod(beats, 1.0e6);
        // fmod of an infinite value gives NaN, which this line resets to zero.
        if (!std::isfinite(beats)) beats = 0.0;
        // Seconds are reset to zero rather than wrapped. The negated comparison also catches NaN.
        if (!(std::fabs(seconds) < 1.0e6)) seconds = 0.0;
    }
};

// One parameter as the session sees it.
struct Param {
    // This is the CLAP parameter id or the VST3 ParamID, handed back unchanged to the binding.
    std::uint32_t id;
    std::string name;
    double min, max;  // CLAP: its range; VST3: 0..1
    std::uint32_t steps;  // 0: continuous
    // Only ClapTarget sets this; Vst3Target always stores false.
    bool modulatable;
};

// Stereo input and every output port's channels, of at most `max` frames.
template <typename S>
class Buffers {
public:
    // Must be called, as activate does, before any prepare of up to `max` frames. Calling it again
    // invalidates the pointers prepare hands out.
    void size(int ports, std::uint32_t max) {
        in_.assign(2, std::vector<S>(max, S(0)));
        out_.assign(static_cast<std::size_t>(2 * ports), std::vector<S>(max, S(0)));
        out_ptr.resize(out_.size());
    }

    // Fills the input; output channels start as NaN. In place, the first output port holds the
    // input and is the input.
    void prepare(const float* l, const float* r, std::uint32_t frames, bool in_place) {
        for (std::size_t c = 0; c < out_.size(); ++c) {
            // Only the block's `frames` are poisoned. A sample the plug-in never writes then stays
            // NaN, and first_bad reports it.
            std::fill_n(out_[c].begin(), frames, std::numeric_limits<S>::quiet_NaN());
            out_ptr[c] = out_[c].data();
        }
        // In place, the input is written into the first output port's channels, overwriting their
        // NaN, and in_ptr aliases out_ptr[0] and out_ptr[1].
        auto& to = in_place ? out_ : in_;
        std::copy_n(l, frames, to[0].begin());
        std::copy_n(r, frames, to[1].begin());
        in_ptr[0] = to[0].data();
        in_ptr[1] = to[1].data();
    }

    // Scans the output ports in order and answers the first non-finite sample, or empty when there
    // is none. Channel index c means port c / 2, channel c % 2; for example, c = 3 is port 1,
    // channel 1.
    std::string first_bad(std::uint32_t frames) const {
        for (std::size_t c = 0; c < out_.size(); ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                if (!std::isfinite(out_[c][i])) {
                    std::ostringstream s;
                    s << "output port " << c / 2 << " channel " << c % 2 << " frame " << i << " = "
                      << static_cast<double>(out_[c][i]);
                    return s.str();
                }
        return {};
    }

    // These pointers point into in_ or out_ and stay valid until the next size.
    S* in_ptr[2] = {nullptr, nullptr};
    std::vector<S*> out_ptr;

private:
    std::vector<std::vector<S>> in_, out_;
};

// A text the host may hand to text_to_value.
std::string junk_text(Rng& rng) {
    static const char* fixed[] = {"",      " ",     "abc",  "nan",  "inf",    "-inf",    "1e308", "-1e308",
                                  "1e-320", "0x10", "--5",  "5..5", "  12  ", "<off>",   "100 %", "-0",
                                  "20 kHz", "1/8",  "+-3",  "9999999999999999999999", "0.0.0", "1e",   "e5"};
    // 60% of texts come from the fixed list. The index bound is size - 1 because between is
    // inclusive.
    if (chance(rng, 0.6)) return fixed[between(rng, 0, std::size(fixed) - 1)];
    // Otherwise the text is 1 to 12 printable ASCII characters.
    std::string t(between(rng, 1, 12), ' ');
    for (char& c : t) c = static_cast<char>(between(rng, 32, 126));
    return t;
}

// ---------------------------------------------------------------------------------------------
// One deliverable through one interface

class Target {
public:
    virtual ~Target() = default;
    // ClapTarget always answers true. Vst3Target answers whether the plug-in accepts its sample
    // size.
    virtual bool offered() = 0;
    // A new instance, created and initialised (not active).
    virtual void create() = 0;
    // (Re)activates at `rate` for blocks of up to `max` frames; answers the fault or empty.
    virtual std::string activate(double rate, std::uint32_t max) = 0;
    // CLAP calls the plug-in's reset. VST3 cycles processing and activation off and on.
    virtual void reset() = 0;
    // A value at `position` (0..1 of the range) at `offset` in the next block.
    virtual void value(const Param& p, double position, std::uint32_t offset) = 0;
    // A modulation of `fraction` of the range at `offset` in the next block (CLAP only).
    virtual void modulate(const Param&, double, std::uint32_t) {}
    // Queued values applied without audio (CLAP: params flush while inactive; VST3: a block
    // without buffers). Answers the fault or empty.
    virtual std::string flush() = 0;
    // Sets the transport for the next process call only; run_steps calls it before every block.
    virtual void transport(const Transport& t, double rate) = 0;
    // One block; answers the fault (refused block, a non-finite output sample) or empty.
    virtual std::string process(const float* l, const float* r, std::uint32_t frames, bool in_place) = 0;
    // value_to_text and text_to_value of random values and junk; answers the fault or empty.
    virtual std::string texts(Rng& rng) = 0;
    // Answers nullopt when saving fails, which run_steps reports as a fault.
    virtual std::optional<std::vector<std::uint8_t>> save() = 0;
    virtual bool load(const std::vector<std::uint8_t>& chunk) = 0;
    // Faults the host saw in the plug-in's calls to it.
    virtual std::string host_errors() { return {}; }
    // Every parameter's current value as its text.
    virtual std::string settings() = 0;
    // queue_events sends modulation only when this is set, and only ClapTarget sets it.
    bool supports_modulation = false;
    // create refills this list. Every random pick indexes it, so it must not be empty.
    std::vector<Param> params;
};

class ClapTarget final : public Target {
public:
    // CLAP is the only binding here that takes modulation events.
    explicit ClapTarget(const std::string& name) : host_(hux_test::clap_path(name)) { supports_modulation = true; }

    bool offered() override { return true; }

    void create() override {
        // The old instance is destroyed before the new one is created, so two instances of the
        // plug-in never exist at once.
        plugin_.reset();
        plugin_.emplace(host_.create());
        params.clear();
        for (const clap_param_info_t& p : plugin_->params()) {
            // For a stepped parameter, steps is max - min; a range of 0 to 3 gives 3. Any non-zero
            // count makes value and texts round to whole values.
            const bool stepped = (p.flags & CLAP_PARAM_IS_STEPPED) != 0;
            params.push_back({p.id, p.name, p.min_value, p.max_value,
                              stepped ? static_cast<std::uint32_t>(p.max_value - p.min_value) : 0u,
                              (p.flags & CLAP_PARAM_IS_MODULATABLE) != 0});
        }
        // At least one output port is driven, even when the plug-in reports none.
        ports_ = static_cast<int>(std::max<std::uint32_t>(1, plugin_->port_count(false)));
    }

    std::string activate(double rate, std::uint32_t max) override {
        // CLAP needs processing stopped before deactivation, so the two calls come in this order.
        if (plugin_->processing()) plugin_->stop_processing();
        if (plugin_->active()) plugin_->deactivate();
        rate_ = rate;
        max_ = max;
        // Buffers are resized while the plug-in is inactive, for the new largest block.
        buffers_.size(ports_, max);
        ports_buf_.assign(static_cast<std::size_t>(ports_), clap_audio_buffer_t{});
        // The minimum block is 1 frame and the maximum is `max`, matching draw_frames.
        return plugin_->activate(rate, 1, max) ? std::string() : "activate answered false";
    }

    void reset() override { plugin_->reset(); }

    void value(const Param& p, double position, std::uint32_t offset) override {
        // Example: a range of -24 to 24 at position 0.75 gives 12.
        double v = p.min + position * (p.max - p.min);
        if (p.steps > 0) v = std::round(v);
        plugin_->set_param(p.id, v, offset);
    }

    void modulate(const Param& p, double fraction, std::uint32_t offset) override {
        // The fraction of -1 to 1 scales the full range: range 0 to 100 and fraction -0.5 send
        // -50.
        plugin_->mod_param(p.id, fraction * (p.max - p.min), offset);
    }

    // CLAP flushes parameters here while inactive. The plug-in is then reactivated with the rate
    // and largest block stored by activate.
    std::string flush() override {
        if (plugin_->processing()) plugin_->stop_processing();
        const bool was_active = plugin_->active();
        if (was_active) plugin_->deactivate();
        plugin_->flush();
        if (was_active && !plugin_->activate(rate_, 1, max_))
            return "activate after a flush answered false";
        return {};
    }

    void transport(const Transport& t, double) override {
        if (!t.present) {
            plugin_->clear_transport();
            return;
        }
        clap_event_transport_t e{};
        // The event header holds size, time 0, the core space, the event type and no flags.
        e.header = {sizeof(clap_event_transport_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        e.flags = CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
                  CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
        if (t.playing) e.flags |= CLAP_TRANSPORT_IS_PLAYING;
        if (t.has_tempo) e.flags |= CLAP_TRANSPORT_HAS_TEMPO;
        e.tempo = t.tempo;
        // advance keeps beats and seconds below 1e6, so the fixed-point products fit the 64-bit
        // types.
        e.song_pos_beats = static_cast<clap_beattime>(std::llround(t.beats * CLAP_BEATTIME_FACTOR));
        e.song_pos_seconds = static_cast<clap_sectime>(std::llround(t.seconds * CLAP_SECTIME_FACTOR));
        // The bar is taken as 4 beats whatever the numerator: 10.5 beats gives bar 2, starting at
        // beat 8.
        const double bar = std::floor(t.beats / 4.0);
        e.bar_start = static_cast<clap_beattime>(std::llround(bar * 4.0 * CLAP_BEATTIME_FACTOR));
        e.bar_number = static_cast<std::int32_t>(bar);
        // Numerator and denominator are each at most 64, so they fit in 16 bits.
        e.tsig_num = static_cast<std::uint16_t>(t.numerator);
        e.tsig_denom = static_cast<std::uint16_t>(t.denominator);
        plugin_->set_raw_transport(e);
    }

    std::string process(const float* l, const float* r, std::uint32_t frames, bool in_place) override {
        buffers_.prepare(l, r, frames, in_place);
        clap_audio_buffer_t input{};
        // data32 points to the array of two channel pointers that prepare just filled.
        input.data32 = buffers_.in_ptr;
        input.channel_count = 2;
        for (int b = 0; b < ports_; ++b) {
            ports_buf_[static_cast<std::size_t>(b)] = clap_audio_buffer_t{};
            // Port b uses out_ptr entries 2b and 2b + 1, the same layout first_bad assumes.
            ports_buf_[static_cast<std::size_t>(b)].data32 = &buffers_.out_ptr[static_cast<std::size_t>(2 * b)];
            ports_buf_[static_cast<std::size_t>(b)].channel_count = 2;
        }
        const clap_process_status s =
            plugin_->process_buffers(&input, 1, ports_buf_.data(), static_cast<std::uint32_t>(ports_), frames);
        // Any status other than an error is accepted; the samples are then checked.
        if (s == CLAP_PROCESS_ERROR) return "process answered CLAP_PROCESS_ERROR";
        return buffers_.first_bad(frames);
    }

    std::string texts(Rng& rng) override {
        // Four parameters per call. params is not empty, because run_steps stops when it is.
        for (int k = 0; k < 4; ++k) {
            const Param& p = params[between(rng, 0, static_cast<std::uint32_t>(params.size() - 1))];
            // Three in ten values sit exactly at an end of the range.
            double v = chance(rng, 0.3) ? (chance(rng, 0.5) ? p.min : p.max) : uniform(rng, p.min, p.max);
            if (p.steps > 0) v = std::round(v);
            const auto text = plugin_->text(p.id, v);
            if (!text) return p.name + ": value_to_text(" + std::to_string(v) + ") answered false";
            const auto back = plugin_->parse(p.id, *text);
            if (!back) return p.name + ": text_to_value(\"" + *text + "\") of its own text answered false";
            // A value's own text must parse back to a finite value within the range, with a
            // tolerance of 1e-6.
            if (!std::isfinite(*back) || *back < p.min - 1e-6 || *back > p.max + 1e-6)
                return p.name + ": text_to_value(\"" + *text + "\") = " + std::to_string(*back) + ", out of range";
            const std::string junk = junk_text(rng);
            const auto odd = plugin_->parse(p.id, junk);
            // Junk may be refused. If it is accepted, only finiteness is checked, not the range.
            if (odd && !std::isfinite(*odd))
                return p.name + ": text_to_value(\"" + junk + "\") = " + std::to_string(*odd);
        }
        return {};
    }

    std::optional<std::vector<std::uint8_t>> save() override { return plugin_->save(); }
    bool load(const std::vector<std::uint8_t>& chunk) override { return plugin_->load(chunk); }

    std::string host_errors() override {
        // Only the first recorded error is reported.
        return plugin_->record().errors.empty() ? std::string() : plugin_->record().errors.front();
    }

    std::string settings() override {
        std::string list;
        for (const Param& p : params) {
            const auto v = plugin_->try_value(p.id);
            // A parameter whose value or text cannot be read is listed as "?".
            const auto text = v ? plugin_->text(p.id, *v) : std::nullopt;
            list += p.name + " = " + (text ? *text : std::string("?")) + "; ";
        }
        return list;
    }

private:
    hux_test::ClapHost host_;
    std::optional<hux_test::ClapPlugin> plugin_;
    int ports_ = 1;
    double rate_ = 48000.0;
    std::uint32_t max_ = 1;
    Buffers<float> buffers_;
    std::vector<clap_audio_buffer_t> ports_buf_;
};

template <typename S>
class Vst3Target final : public Target {
public:
    // The module is loaded once; create makes each new instance from it.
    explicit Vst3Target(const std::string& name) : module_(vst3host::vst3_path(name)) {}

    bool offered() override {
        // A throwaway instance is made just to ask about kSize, the sample size chosen by S.
        vst3host::Instance fx(module_);
        return fx.processor->canProcessSampleSize(kSize) == sb::kResultOk;
    }

    void create() override {
        fx_.reset();
        // The previous instance is released before the next one is made.
        fx_ = std::make_unique<vst3host::Instance>(module_);
        active_ = false;
        params.clear();
        // Read-only parameters are skipped. The rest use the normalized 0 to 1 range, with
        // stepCount as steps.
        for (const sv::ParameterInfo& p : fx_->parameters())
            if (!(p.flags & sv::ParameterInfo::kIsReadOnly))
                params.push_back(
                    {p.id, vst3host::to_utf8(p.title), 0.0, 1.0, static_cast<std::uint32_t>(p.stepCount), false});
        ports_ = fx_->component->getBusCount(sv::kAudio, sv::kOutput);
        fx_->handler.restarts.reserve(1 << 12);
    }

    std::string activate(double rate, std::uint32_t max) override {
        // The component is deactivated first, because processing is set up while inactive.
        if (active_) fx_->component->setActive(false);
        active_ = false;
        buffers_.size(ports_, max);
        if (fx_->setup_processing(rate, static_cast<sb::int32>(max), kSize) != sb::kResultOk)
            return "setupProcessing answered false";
        if (fx_->component->setActive(true) != sb::kResultOk) return "setActive(true) answered false";
        // The result of setProcessing is not checked.
        fx_->processor->setProcessing(true);
        active_ = true;
        return {};
    }

    // The reset is an off/on cycle of processing and activation.
    void reset() override {
        fx_->processor->setProcessing(false);
        fx_->component->setActive(false);
        fx_->component->setActive(true);
        fx_->processor->setProcessing(true);
    }

    void value(const Param& p, double position, std::uint32_t offset) override {
        // Values wait in pending_ until the next process or flush queues them.
        pending_.push_back({p.id, offset, position});
    }

    std::string flush() override {
        queue_changes();
        const sb::tresult r = fx_->flush();
        return r == sb::kResultOk ? std::string() : "a block without buffers answered " + std::to_string(r);
    }

    void transport(const Transport& t, double rate) override {
        if (!t.present) {
            fx_->process_context.reset();
            return;
        }
        sv::ProcessContext c{};
        c.state = sv::ProcessContext::kProjectTimeMusicValid | sv::ProcessContext::kBarPositionValid |
                  sv::ProcessContext::kTimeSigValid;
        if (t.playing) c.state |= sv::ProcessContext::kPlaying;
        if (t.has_tempo) c.state |= sv::ProcessContext::kTempoValid;
        c.sampleRate = rate;
        // Samples come from seconds times rate: 2.5 s at 48000 Hz is 120000.
        c.projectTimeSamples = static_cast<sv::TSamples>(std::llround(t.seconds * rate));
        c.projectTimeMusic = t.beats;
        // Bars are taken as 4 beats, as in the CLAP transport.
        c.barPositionMusic = 4.0 * std::floor(t.beats / 4.0);
        c.tempo = t.tempo;
        c.timeSigNumerator = t.numerator;
        c.timeSigDenominator = t.denominator;
        fx_->process_context = c;
    }

    std::string process(const float* l, const float* r, std::uint32_t frames, bool in_place) override {
        // Pending values are queued first, so they land in this block at their offsets.
        queue_changes();
        buffers_.prepare(l, r, frames, in_place);
        // In place, the input pointers alias the first output port.
        const vst3host::BlockResult b = fx_->process_buses(buffers_.in_ptr[0], buffers_.in_ptr[1], buffers_.out_ptr.data(),
                                                           ports_, static_cast<sb::int32>(frames));
        if (b.result != sb::kResultOk) return "process answered " + std::to_string(b.result);
        return buffers_.first_bad(frames);
    }

    std::string texts(Rng& rng) override {
        for (int k = 0; k < 4; ++k) {
            const Param& p = params[between(rng, 0, static_cast<std::uint32_t>(params.size() - 1))];
            double n = chance(rng, 0.3) ? (chance(rng, 0.5) ? 0.0 : 1.0) : uniform(rng, 0.0, 1.0);
            // Half the time the value snaps to the step grid: 4 steps and n = 0.6 give round(2.4)
            // / 4 = 0.5.
            if (p.steps > 0 && chance(rng, 0.5)) n = std::round(n * p.steps) / p.steps;
            std::string text;
            // value_text throws when the plug-in cannot give a text, and that is reported as the
            // fault.
            try {
                text = fx_->value_text(p.id, n);
            } catch (const std::exception& e) {
                return p.name + ": " + e.what();
            }
            const auto back = fx_->text_value(p.id, text);
            if (!back) return p.name + ": getParamValueByString(\"" + text + "\") of its own text answered false";
            // The negated test also rejects NaN.
            if (!(*back >= 0.0 && *back <= 1.0))
                return p.name + ": getParamValueByString(\"" + text + "\") = " + std::to_string(*back) +
                       ", out of range";
            const std::string junk = junk_text(rng);
            const auto odd = fx_->text_value(p.id, junk);
            if (odd && !std::isfinite(*odd))
                return p.name + ": getParamValueByString(\"" + junk + "\") = " + std::to_string(*odd);
            // Conversion to a plain value and back must stay finite.
            const double plain = fx_->to_plain(p.id, n);
            if (!std::isfinite(plain) || !std::isfinite(fx_->to_normalized(p.id, plain)))
                return p.name + ": plain value of " + std::to_string(n) + " is not finite";
            // An edit from the controller side, as an editor makes it.
            if (chance(rng, 0.3)) fx_->edit_param(p.id, n);
        }
        return {};
    }

    std::optional<std::vector<std::uint8_t>> save() override {
        // A failed save becomes nullopt, which run_steps turns into a fault.
        try {
            return fx_->save_state();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    bool load(const std::vector<std::uint8_t>& chunk) override { return fx_->load_state(chunk) == sb::kResultOk; }

    std::string settings() override {
        std::string list;
        for (const Param& p : params) {
            std::string text;
            try {
                text = fx_->value_text(p.id, fx_->get_param(p.id));
            } catch (const std::exception&) {
                text = "?";
            }
            list += p.name + " = " + text + "; ";
        }
        return list;
    }

private:
    static constexpr sb::int32 kSize = std::is_same_v<S, float> ? sv::kSample32 : sv::kSample64;

    // One queued value: a parameter, an offset in the block and a normalized value.
    struct Point {
        sv::ParamID id;
        std::uint32_t offset;
        double value;
    };

    // The block's points into the host's queues, each parameter's in time order.
    void queue_changes() {
        // Points are grouped by parameter and ordered by offset within it. The sort is stable, so
        // two points at the same offset keep the order they were queued in.
        std::stable_sort(pending_.begin(), pending_.end(), [](const Point& a, const Point& b) {
            return a.id != b.id ? a.id < b.id : a.offset < b.offset;
        });
        for (const Point& p : pending_) fx_->set_param(p.id, p.value, static_cast<sb::int32>(p.offset));
        pending_.clear();
    }

    vst3host::Module module_;
    std::unique_ptr<vst3host::Instance> fx_;
    bool active_ = false;
    int ports_ = 1;
    Buffers<S> buffers_;
    std::vector<Point> pending_;
};

// Clap and Vst3 get their own targets; any other binding gets VST3 with 64-bit samples.
std::unique_ptr<Target> make_target(Binding b, const std::string& name) {
    if (b == Binding::Clap) return std::make_unique<ClapTarget>(name);
    if (b == Binding::Vst3) return std::make_unique<Vst3Target<float>>(name);
    return std::make_unique<Vst3Target<double>>(name);
}

// ---------------------------------------------------------------------------------------------
// A session

double draw_rate(Rng& rng) {
    // 5% of rates are an extreme, 2.5% each; the rest are log-uniform.
    if (chance(rng, 0.05)) return chance(rng, 0.5) ? kLowestRate : kHighestRate;
    return log_uniform(rng, kLowestRate, kHighestRate);
}

// 40% give the largest block, 30% a power of two from 64 to 8192, and 30% a log-uniform size.
std::uint32_t draw_max_block(Rng& rng) {
    const double pick = uniform(rng, 0.0, 1.0);
    if (pick < 0.4) return kLargestBlock;
    if (pick < 0.7) return 1u << between(rng, 6, 13);
    return static_cast<std::uint32_t>(std::lround(log_uniform(rng, 1.0, kLargestBlock)));
}

// 20% give max, 20% 1 to 16, and 60% log-uniform. The result always lies in [1, max], so with max
// = 1 every path yields 1.
std::uint32_t draw_frames(Rng& rng, std::uint32_t max) {
    const double pick = uniform(rng, 0.0, 1.0);
    if (pick < 0.2) return max;
    if (pick < 0.4) return std::min(max, between(rng, 1, 16));
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(log_uniform(rng, 1.0, max))), 1u, max);
}

// Each end of the range gets a 20% chance.
double draw_position(Rng& rng) {
    const double pick = uniform(rng, 0.0, 1.0);
    if (pick < 0.2) return 0.0;
    if (pick < 0.4) return 1.0;
    return uniform(rng, 0.0, 1.0);
}

// QH_SOAK_VERBOSE=1: the steps a failure lists name every event.
bool verbose() {
    // Read once. Any value, even "0", turns verbose output on.
    static const bool on = std::getenv("QH_SOAK_VERBOSE") != nullptr;
    return on;
}

// Values (and modulation) for random parameters at random offsets of a block of `frames`.
// Parameters in `rare` (those whose change rebuilds delay memory, megabytes at the highest
// rates) take part in one call of 32 only.
std::string queue_events(Rng& rng, Target& t, std::uint32_t frames, const NameSet& rare) {
    // The count is 1 to twice the parameter count: 5 parameters give 1 to 10 events.
    const std::uint32_t count = between(rng, 1, static_cast<std::uint32_t>(2 * t.params.size()));
    // In 1 call in 32, rare parameters may take part.
    const bool all = chance(rng, 1.0 / 32.0);
    std::ostringstream s;
    s << count << " events";
    for (std::uint32_t k = 0; k < count; ++k) {
        const Param& p = t.params[between(rng, 0, static_cast<std::uint32_t>(t.params.size() - 1))];
        // Offsets lie within the block; a flush passes frames = 1, so its offsets are 0.
        const std::uint32_t offset = between(rng, 0, frames - 1);
        const bool mod = t.supports_modulation && p.modulatable && chance(rng, 0.3);
        // Every draw happens before the rare check. Skipping an event thus uses the same random
        // numbers as sending it, and the session stays the same per seed whatever
        // costly_parameters lists.
        const double x = mod ? (chance(rng, 0.3) ? (chance(rng, 0.5) ? -1.0 : 1.0) : uniform(rng, -1.0, 1.0))
                             : draw_position(rng);
        // Skipped events still count toward the reported count.
        if (!all && rare.count(p.name)) continue;
        if (mod) t.modulate(p, x, offset);
        else t.value(p, x, offset);
        if (verbose()) s << (k ? "; " : " (") << p.name << (mod ? " mod " : " = ") << x << " @" << offset;
    }
    if (verbose() && count) s << ")";
    return s.str();
}

struct Outcome {
    std::string fault;  // empty when the session ran through
    // On a fault this is the step it happened at; otherwise it is one past the last step run.
    int step = 0;
    double seconds = 0.0;
    std::deque<std::string> recent;  // the last steps, newest last
};

void run_steps(Outcome& o, Target& t, const std::string& name, std::uint64_t seed, double min_seconds) {
    // The deliverable's name and the seed make the stream; the binding is not mixed in. The same
    // seed therefore drives CLAP and VST3 of one deliverable alike, up to the first call where
    // their draws differ.
    Rng rng(fnv(name) ^ (seed * 0x9E3779B97F4A7C15ull));
    auto note = [&](const std::string& what) {
        o.recent.push_back("step " + std::to_string(o.step) + ": " + what);
        // Only the last 12 notes are kept for the report.
        if (o.recent.size() > 12) o.recent.pop_front();
    };
    t.create();
    // Every later pick indexes params, so a deliverable without parameters is a fault.
    if (t.params.empty()) {
        o.fault = "no parameters";
        return;
    }
    double rate = draw_rate(rng);
    std::uint32_t max = draw_max_block(rng);
    {
        std::ostringstream s;
        s.precision(10);
        s << "activate at " << rate << " Hz, blocks up to " << max;
        note(s.str());
    }
    // activate answers the fault text, and a non-empty text ends the session.
    if ((o.fault = t.activate(rate, max)).size()) return;
    Signal signal(rng);
    Transport transport;
    const NameSet rare = costly_parameters(name);
    std::vector<std::vector<std::uint8_t>> chunks;
    // Sized for the largest block, so any drawn block fits.
    std::vector<float> l(kLargestBlock), r(kLargestBlock);

    // At least kSteps steps run, then more until min_seconds of audio has passed. Because the
    // draws are the same per seed, a longer run repeats the first steps of a shorter one.
    for (o.step = 1; o.step <= kSteps || o.seconds < min_seconds; ++o.step) {
        const double action = uniform(rng, 0.0, 1.0);
        std::string fault;
        // Per step: 2% reactivate, 2% reset, 3% save, 3% load, 4% texts, 2% flush and 84% an audio
        // block.
        if (action < 0.02) {
            rate = draw_rate(rng);
            max = draw_max_block(rng);
                    std::ostringstream s;
            s.precision(10);
            s << "reactivate at " << rate << " Hz, blocks up to " << max;
            note(s.str());
            fault = t.activate(rate, max);
        } else if (action < 0.04) {
            note("reset");
            t.reset();
        } else if (action < 0.07) {
            note("save state");
            auto chunk = t.save();
            if (!chunk) fault = "state save answered false";
            else if (chunks.size() < 4) chunks.push_back(std::move(*chunk));
            else chunks[between(rng, 0, 3)] = std::move(*chunk);
        } else if (action < 0.10) {
            // With no chunk saved yet, the step does nothing and leaves no note, but the step
            // count still advances.
            if (chunks.empty()) continue;
            const std::uint32_t which = between(rng, 0, static_cast<std::uint32_t>(chunks.size() - 1));
            note("load state " + std::to_string(which));
            if (!t.load(chunks[which])) fault = "loading a chunk the plug-in saved answered false";
        } else if (action < 0.14) {
            note("value texts");
            fault = t.texts(rng);
        } else if (action < 0.16) {
            note("parameter flush, " + queue_events(rng, t, 1, rare));
            fault = t.flush();
        } else {
            const std::uint32_t frames = draw_frames(rng, max);
            std::string what = std::to_string(frames) + " frames";
            // 5% of blocks change the transport before it is sent.
            if (chance(rng, 0.05)) what += ", " + transport.mutate(rng, kHighestTempo);
            if (chance(rng, 0.5)) what += ", " + queue_events(rng, t, frames, rare);
            const bool in_place = chance(rng, 0.5);
            if (in_place) what += ", in place";
            signal.fill(rng, l.data(), r.data(), frames, rate);
            note(what + ", input " + signal.describe());
            // The transport is sent before processing and advanced afterwards, so each block sees
            // its own start position.
            t.transport(transport, rate);
            fault = t.process(l.data(), r.data(), frames, in_place);
            transport.advance(frames, rate);
            // Only audio blocks add to the session's audio time.
            o.seconds += frames / rate;
        }
        // Errors the host recorded are checked only when the step itself found none.
        if (fault.empty()) fault = t.host_errors();
        if (!fault.empty()) {
            std::ostringstream s;
            s.precision(10);
            // The parameter texts after the failing step go into the fault.
            s << fault << " (at " << rate << " Hz)\nsettings after the step: " << t.settings();
            o.fault = s.str();
            return;
        }
    }
}

// One session; what the host throws (a call the plug-in failed) is its fault.
Outcome run_session(Target& t, const std::string& name, std::uint64_t seed, double min_seconds) {
    Outcome o;
    try {
        run_steps(o, t, name, seed, min_seconds);
    } catch (const std::exception& e) {
        // Any exception from the host or target becomes the session's fault.
        o.fault = std::string("the host threw: ") + e.what();
    }
    return o;
}

class HostFuzz : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Deliverables that were not built are skipped.
        if (!built(GetParam().binding, GetParam().name)) GTEST_SKIP() << GetParam().name << " is not built";
    }
};

}  // namespace

TEST_P(HostFuzz, EveryOutputSampleStaysFinite) {
    const Case c = GetParam();
    auto target = make_target(c.binding, c.name);
    // Asked once per case, before any session runs.
    if (!target->offered()) GTEST_SKIP() << c.name << " has no 64-bit processing";
    const double min_seconds = soak_seconds();
    double seconds = 0.0;
    // Every seed runs. Each failing seed adds its own failure without stopping the rest, and each
    // session recreates the plug-in on the same target.
    for (const std::uint64_t seed : seeds()) {
        const Outcome o = run_session(*target, c.name, seed, min_seconds);
        seconds += o.seconds;
        if (o.fault.empty()) continue;
        std::ostringstream s;
        s << "seed " << seed << ", " << c.name << " through " << binding_name(c.binding) << ", step " << o.step
          << ": " << o.fault << "\nthe steps up to it:\n";
        for (const std::string& line : o.recent) s << "  " << line << "\n";
        s << "replay: QH_SOAK_SEED=" << seed << " hux_test_host_fuzz --gtest_filter='*HostFuzz*/" << case_name(c)
          << "'";
        ADD_FAILURE() << s.str();
    }
    // The total audio time over all seeds is recorded as a test property.
    RecordProperty("audio_seconds", std::to_string(seconds));
}

// Each case is named by case_name, which the replay filter also uses.
INSTANTIATE_TEST_SUITE_P(Deliverables, HostFuzz, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });

// The dual filter with its LFO synced to a host tempo at which one LFO cycle is shorter than a
// sample (tempo x cycles per beat / 60 above the rate): three seconds of noise at -20 dBFS,
// LFO at 1/32 sweeping a two-pole low-pass by 8 octaves, must stay finite.
TEST(HostFuzzFound, DualFilterLfoSyncedFasterThanOneCyclePerSample) {
    if (!built(Binding::Vst3, "qhDualFilter")) GTEST_SKIP() << "qhDualFilter is not built";
    struct Row {
        double rate, tempo;
        const char* wave;
    };
    // At 12000 BPM there are 200 beats per second. At 1e6 BPM there are about 16667, more than a
    // third of the 44100 Hz rate.
    const Row rows[] = {{44100, 1.0e6, "Ramp Dn"}, {44100, 1.0e6, "Ramp Up"}, {44100, 1.0e6, "Triangle"},
                        {1000, 12000, "Ramp Dn"}};
    vst3host::Module module(vst3host::vst3_path("qhDualFilter"));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + std::to_string(row.tempo) + " BPM, " + row.wave);
        vst3host::Instance fx(module);
        // The instance is set up for blocks of 512 frames.
        fx.setup(row.rate, 512);
        const std::pair<const char*, const char*> settings[] = {
            {"Filter Type 1", "LP2"}, {"Filter Mod", "8"}, {"LFO Sync", "1/32"}, {"LFO Wave", row.wave}};
        for (const auto& [title, text] : settings) {
            // Settings go through the plug-in's own text parser to find their normalized values.
            const auto n = fx.text_value(fx.param_id(title), text);
            ASSERT_TRUE(n.has_value()) << title << " " << text;
            fx.set_param(fx.param_id(title), *n);
        }
        sv::ProcessContext c{};
        c.state = sv::ProcessContext::kPlaying | sv::ProcessContext::kTempoValid |
                  sv::ProcessContext::kProjectTimeMusicValid;
        c.sampleRate = row.rate;
        c.tempo = row.tempo;
        c.timeSigNumerator = c.timeSigDenominator = 4;
        Rng rng(1);
        std::vector<float> l(512), r(512), out_l(512), out_r(512);
        std::string bad;
        // Three seconds at 44100 Hz is 132300 frames, which takes 259 blocks of 512, the last
        // starting at 132096.
        for (std::int64_t done = 0; bad.empty() && done < static_cast<std::int64_t>(3 * row.rate); done += 512) {
            for (std::size_t i = 0; i < 512; ++i) {
                l[i] = static_cast<float>(uniform(rng, -0.1, 0.1));
                r[i] = static_cast<float>(uniform(rng, -0.1, 0.1));
            }
            c.projectTimeSamples = done;
            // Beats follow the sample count: 44100 frames at 44100 Hz and 1e6 BPM give about
            // 16666.67 beats.
            c.projectTimeMusic = static_cast<double>(done) / row.rate * row.tempo / 60.0;
            fx.process_context = c;
            ASSERT_EQ(fx.process(l.data(), r.data(), out_l.data(), out_r.data(), 512), sb::kResultOk);
            // The first non-finite frame is kept, and this check and the block loop both stop
            // there.
            for (std::size_t i = 0; bad.empty() && i < 512; ++i)
                if (!std::isfinite(out_l[i]) || !std::isfinite(out_r[i]))
                    bad = "frame " + std::to_string(done + static_cast<std::int64_t>(i)) + " = " +
                          std::to_string(out_l[i]) + ", " + std::to_string(out_r[i]);
        }
        EXPECT_TRUE(bad.empty()) << bad;
    }
}
