// Every filter designed from a frequency setting stays stable at low sample rates: at 1000 to
// 8000 Hz, where most of the frequency ranges reach past half the rate, each frequency
// parameter at the ends of its range and just inside them, with the settings that put its
// filters in the signal path: two seconds of full-scale noise through each deliverable and
// both bindings give only finite, bounded samples on every output.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <sstream>

#include "drivers.h"

using namespace robust;

namespace {

constexpr double kRates[] = {1000, 1500, 2000, 3000, 4000, 8000};
// The ends of a frequency range and just inside them: a cut filter may switch off at the very
// end, and a design past half the rate can alias back to a harmless one at the very end (2000
// Hz at a rate of 1000 or 2000 Hz designs as 0 Hz), but not a little below it.
const std::vector<double> kPositions = {0.0, 0.005, 0.995, 1.0};
constexpr double kSeconds = kSanitized ? 1.0 : 2.0;
constexpr std::uint32_t kBlock = 512;

// A parameter by name and its position in its range (0..1; list items as index / (count - 1)).
struct Setting {
    std::string name;
    double position;
};

// Settings that put a frequency parameter's filters into play, with a label for messages.
struct Variant {
    std::string label;
    std::vector<Setting> settings;
};

// The frequency parameters of one deliverable, each with the variants it is tried with. A
// deliverable without frequency parameters still runs its fixed variants at every rate, which
// covers its fixed designs.
struct Frequency {
    std::string name;
    std::vector<Variant> variants;
};

struct Designs {
    std::vector<Frequency> frequencies;
    std::vector<Variant> fixed;

    void add(const std::vector<std::string>& names, const std::vector<Variant>& variants) {
        for (const auto& n : names) frequencies.push_back({n, variants});
    }
    bool names(const std::string& param) const {
        for (const auto& f : frequencies)
            if (f.name == param) return true;
        return false;
    }
};

double item(int index, int count) { return static_cast<double>(index) / (count - 1); }

// Parameters with the unit Hz that only drive an LFO of a delay time, never a filter design.
bool is_delay_lfo(const std::string& name, const std::string& param) {
    return (name == "qhChorus" && param == "Rate") || (name == "qhDelay" && param == "Mod Rate");
}

Designs designs(const std::string& name) {
    Designs d;
    if (name == "qhDualFilter") {
        // Both slots of one type, three octaves apart (Offset +36 st), plain and fully
        // resonant; the LFO rate moves the cutoffs only with Filter Mod, here 8 octaves.
        std::vector<Variant> still, swept;
        for (int type = 1; type < 12; ++type)
            for (double q : {0.0, 1.0}) {
                std::vector<Setting> s = {{"Filter Type 1", item(type, 12)},
                                          {"Filter Type 2", item(type, 12)},
                                          {"Filter Offset", 1.0},
                                          {"Filter Q", q}};
                const std::string label = "type " + std::to_string(type) + (q > 0 ? " Q 100 %" : " Q 0 %");
                still.push_back({label, s});
                s.push_back({"Filter Mod", 1.0});
                swept.push_back({label + " Filter Mod 8 oct", s});
            }
        d.add({"Filter Cutoff"}, still);
        d.add({"LFO Rate"}, swept);
    } else if (name == "qhReverb") {
        std::vector<Variant> v;
        for (int type = 0; type < 2; ++type)
            v.push_back({"type " + std::to_string(type + 1) + " mix 100 %", {{"Type", item(type, 2)}, {"Mix", 1.0}}});
        d.add({"Low Cut", "High Cut"}, v);
    } else if (name == "qhDelay") {
        // The cut filters sit in the write path; feedback runs the loop through them again and
        // both filters on at once bring in the loop's gain compensation.
        d.add({"Low Cut", "High Cut"},
              {{"defaults", {}},
               {"feedback 100 %", {{"Feedback", 1.0}, {"Mix", 1.0}}},
               {"feedback 100 %, both cuts on", {{"Feedback", 1.0}, {"Mix", 1.0}, {"Low Cut", 0.5}, {"High Cut", 0.5}}},
               {"feedback 90 %, tape, both cuts on",
                {{"Feedback", 0.9}, {"Character", 1.0}, {"Low Cut", 0.5}, {"High Cut", 0.5}}}});
    } else if (name == "qhFixedFilter") {
        std::vector<Variant> v;
        for (int type = 0; type < 2; ++type)
            for (int order = 0; order < 3; ++order)
                for (int edge = 0; edge < 2; ++edge)
                    v.push_back({"type " + std::to_string(type) + " order " + std::to_string(order) + " edge " +
                                     std::to_string(edge),
                                 {{"Type", item(type, 2)}, {"Order", item(order, 3)}, {"Edge", item(edge, 2)}}});
        d.add({"Cutoff"}, v);
    } else if (name == "qhFreqSplitter") {
        std::vector<Variant> v;
        for (int order = 0; order < 2; ++order)
            for (double other : {-1.0, 0.0, 1.0}) {
                Variant x{"order " + std::to_string(order), {{"Filter Order", item(order, 2)}}};
                if (other >= 0) {
                    // The other split at one end (the tested one is set after it).
                    x.settings.push_back({"Split Freq 1", other});
                    x.settings.push_back({"Split Freq 2", other});
                    x.label += other > 0 ? ", splits at the top" : ", splits at the bottom";
                }
                v.push_back(x);
            }
        d.add({"Split Freq 1", "Split Freq 2"}, v);
    } else if (name == "qhErosion") {
        std::vector<Variant> v;
        for (int mode = 0; mode < 2; ++mode)
            for (int source = 0; source < 2; ++source)
                for (double q : {0.0, 1.0})
                    for (double wide : {0.0, 1.0})
                        v.push_back({"mode " + std::to_string(mode) + " source " + std::to_string(source) +
                                         (q > 0 ? " Q 100 %" : " Q 0 %") + (wide > 0 ? " wide" : ""),
                                     {{"Mode", item(mode, 2)}, {"Source", item(source, 2)}, {"Q", q}, {"Wide", wide},
                                      {"Depth", 1.0}}});
        d.add({"Frequency"}, v);
    } else if (name == "qhCrusher") {
        d.add({"Decimate"}, {{"defaults", {}}, {"resolution 1 bit", {{"Resolution", 0.0}}}});
    } else if (name == "qhChorus") {
        // Fixed wet filters at 120 Hz and 8 kHz.
        for (int type = 0; type < 6; ++type)
            d.fixed.push_back({"type " + std::to_string(type), {{"Type", item(type, 6)}, {"Mix", 1.0}}});
    } else {
        d.fixed = {{"defaults", {}}};
    }
    return d;
}

// A sane peak for full-scale input (the largest seen is about 12 of the erosion); the dual
// filter's resonant slots in series reach far more (about 12000 here; see the soak in
// robustness_test.cpp: up to 199^2 and +12 dB).
float peak_limit(const std::string& name) { return name == "qhDualFilter" ? 1.0e5f : 1000.0f; }

struct Noise {
    std::vector<float> l, r;
    explicit Noise(std::size_t frames) : l(frames), r(frames) {
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (std::size_t i = 0; i < frames; ++i) {
            l[i] = u(rng);
            r[i] = u(rng);
        }
    }
};

// The first sample of any output that is not finite or not below `limit`, as text; empty
// when none. `peak` collects the largest magnitude.
template <typename S>
std::string first_bad(const std::vector<vst3host::StereoOf<S>>& outs, float limit, double& peak) {
    for (std::size_t bus = 0; bus < outs.size(); ++bus)
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<S>& v = ch == 0 ? outs[bus].l : outs[bus].r;
            for (std::size_t i = 0; i < v.size(); ++i) {
                const double x = static_cast<double>(v[i]);
                if (!std::isfinite(x) || std::fabs(x) >= limit) {
                    std::ostringstream s;
                    s << "output " << bus << " channel " << ch << " sample " << i << " = " << x;
                    return s.str();
                }
                peak = std::max(peak, std::fabs(x));
            }
        }
    return {};
}

template <typename S>
std::string first_bad(const std::vector<hux_test::Stereo>& outs, float limit, double& peak) {
    std::vector<vst3host::StereoOf<S>> copy(outs.size());
    for (std::size_t b = 0; b < outs.size(); ++b) {
        copy[b].l = outs[b].l;
        copy[b].r = outs[b].r;
    }
    return first_bad(copy, limit, peak);
}

// One deliverable's library, loaded once through the binding under test; each render makes a
// fresh instance of it.
class Library {
public:
    Library(Binding b, const std::string& name) : binding_(b), name_(name) {
        if (b == Binding::Clap) clap_ = std::make_unique<hux_test::ClapHost>(hux_test::clap_path(name));
        else vst3_ = std::make_unique<vst3host::Module>(vst3host::vst3_path(name));
    }

    bool offered() {
        if (binding_ != Binding::Vst3Double) return true;
        vst3host::Instance fx(*vst3_);
        return fx.processor->canProcessSampleSize(Steinberg::Vst::kSample64) == Steinberg::kResultOk;
    }

    // Two seconds of noise at `rate` with `settings` applied with the first block (in this
    // order, so a later setting of the same name wins). A `fresh` render makes a new instance;
    // otherwise the last one is deactivated and activated again, which clears its signal state.
    // Answers the first bad sample or an empty text; an instance that refuses the rate or a
    // block throws.
    std::string render(double rate, const std::vector<Setting>& settings, bool fresh, const Noise& noise,
                       double& peak) {
        const auto frames = static_cast<std::size_t>(kSeconds * rate);
        const float limit = peak_limit(name_);
        if (clap_) {
            if (fresh || !plugin_) {
                plugin_.reset();
                plugin_.emplace(clap_->create());
            } else {
                plugin_->stop_processing();
                plugin_->deactivate();
            }
            hux_test::ClapPlugin& p = *plugin_;
            for (const Setting& s : settings) {
                const clap_param_info_t info = p.param(s.name);
                double v = info.min_value + s.position * (info.max_value - info.min_value);
                if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
                p.set_param(info.id, v);
            }
            if (!p.activate(rate, 1, kBlock)) throw std::runtime_error("activate answered false");
            hux_test::Stereo in;
            in.l.assign(noise.l.begin(), noise.l.begin() + static_cast<long>(frames));
            in.r.assign(noise.r.begin(), noise.r.begin() + static_cast<long>(frames));
            const auto outs = p.render_outputs(in, kBlock);
            if (!p.record().errors.empty()) return "host saw: " + p.record().errors.front();
            return first_bad<float>(outs, limit, peak);
        }
        const bool wide = binding_ == Binding::Vst3Double;
        if (fresh || !fx_) {
            fx_.reset();
            fx_ = std::make_unique<vst3host::Instance>(*vst3_);
            fx_->setup(rate, kBlock, wide ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32);
        } else {
            fx_->component->setActive(false);
            fx_->component->setActive(true);
        }
        vst3host::Instance& fx = *fx_;
        for (const Setting& s : settings) fx.set_param(fx.param_id(s.name), s.position);
        if (wide) {
            vst3host::Stereo64 in(frames);
            std::copy_n(noise.l.begin(), frames, in.l.begin());
            std::copy_n(noise.r.begin(), frames, in.r.begin());
            return first_bad(fx.render_outputs(in, kBlock), limit, peak);
        }
        vst3host::Stereo in;
        in.l.assign(noise.l.begin(), noise.l.begin() + static_cast<long>(frames));
        in.r.assign(noise.r.begin(), noise.r.begin() + static_cast<long>(frames));
        return first_bad(fx.render_outputs(in, kBlock), limit, peak);
    }

private:
    Binding binding_;
    std::string name_;
    std::unique_ptr<hux_test::ClapHost> clap_;
    std::unique_ptr<vst3host::Module> vst3_;
    std::optional<hux_test::ClapPlugin> plugin_;
    std::unique_ptr<vst3host::Instance> fx_;
};

class DesignRates : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!built(GetParam().binding, GetParam().name)) GTEST_SKIP() << GetParam().name << " is not built";
    }
};

}  // namespace

// The frequency table above names every parameter in Hz or kHz of every deliverable, except
// the LFO rates that only move a delay time.
TEST(DesignRateTable, NamesEveryFrequencyParameter) {
    for (const std::string& name : deliverables()) {
        if (!built(Binding::Vst3, name)) continue;
        vst3host::Module module(vst3host::vst3_path(name));
        vst3host::Instance fx(module);
        const Designs d = designs(name);
        for (const auto& p : fx.parameters()) {
            const std::string unit = vst3host::to_utf8(p.units), title = vst3host::to_utf8(p.title);
            if (unit != "Hz" && unit != "kHz") continue;
            if (is_delay_lfo(name, title)) continue;
            EXPECT_TRUE(d.names(title)) << name << ": " << title << " (" << unit
                                        << ") is not in the table of frequency parameters";
        }
    }
}

TEST_P(DesignRates, FrequencyExtremesStayFiniteAndBoundedAtLowRates) {
    const Case c = GetParam();
    Library library(c.binding, c.name);
    if (!library.offered()) GTEST_SKIP() << c.name << " has no 64-bit processing";
    const Designs d = designs(c.name);
    const Noise noise(static_cast<std::size_t>(kSeconds * kRates[std::size(kRates) - 1]));
    double peak = 0.0;
    bool fresh_next = false;
    auto run = [&](double rate, const Variant& v, const std::string& param, double position, bool fresh) {
        std::vector<Setting> settings = v.settings;
        if (!param.empty()) settings.push_back({param, position});
        fresh_next = false;
        std::string bad;
        double render_peak = 0.0;
        try {
            bad = library.render(rate, settings, fresh, noise, render_peak);
        } catch (const std::exception& e) {
            bad = std::string("threw: ") + e.what();
        }
        if (bad.empty()) {
            peak = std::max(peak, render_peak);
            return;
        }
        std::ostringstream where;
        where << c.name << " " << binding_name(c.binding) << " at " << rate << " Hz, " << v.label;
        if (!param.empty()) where << ", " << param << " at position " << position;
        where << ": " << bad;
        // The instance may be left in a bad state: the next render makes a new one.
        fresh_next = true;
        ADD_FAILURE() << where.str();
    };
    // A new instance for every rate, variant and parameter; the positions share it.
    for (const double rate : kRates) {
        for (const Variant& v : d.fixed) run(rate, v, "", 0.0, true);
        for (const Frequency& f : d.frequencies)
            for (const Variant& v : f.variants)
                for (std::size_t i = 0; i < kPositions.size(); ++i) {
                    run(rate, v, f.name, kPositions[i], i == 0 || fresh_next);
                }
    }
    RecordProperty("peak", std::to_string(peak));
}

INSTANTIATE_TEST_SUITE_P(Deliverables, DesignRates, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });
