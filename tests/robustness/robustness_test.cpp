// Nothing lost or poisoned by bad input, for every deliverable through both bindings:
// malformed state is refused and changes nothing; long runs of random automation at
// three sample rates and block sizes from 1 to 8192 give only finite, bounded samples;
// after NaN or infinity at the input, a reset brings back finite output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "drivers.h"

using namespace robust;

namespace {

constexpr double kDefaultSoakSeconds = kSanitized ? 0.4 : 3.0;

// Seconds of audio per deliverable, binding and sample rate (QH_SOAK_SECONDS overrides).
double soak_seconds() {
    if (const char* s = std::getenv("QH_SOAK_SECONDS")) return std::atof(s);
    return kDefaultSoakSeconds;
}

// A sane peak for input at -6 dBFS. The dual filter's design reaches far more at its
// extremes: each slot's resonant all-pass loop has a gain of up to 1.99 / (1 - 0.99) = 199,
// two slots in series square that, and the output adds up to +12 dB, which gives peaks
// above 60000 from steady noise at full Filter Q.
constexpr float kPeakLimit = 1000.0f;
float peak_limit(const std::string& name) { return name == "qhDualFilter" ? 2.0e5f : kPeakLimit; }

// Noise at -6 dBFS peak: uniform in [-0.5, 0.5].
struct Noise {
    std::vector<float> l, r;
    explicit Noise(std::size_t frames, unsigned seed) : l(frames), r(frames) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (std::size_t i = 0; i < frames; ++i) {
            l[i] = u(rng);
            r[i] = u(rng);
        }
    }
};

class Robust : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!built(GetParam().binding, GetParam().name)) GTEST_SKIP() << GetParam().name << " is not built";
    }
};

// The first output sample that is not finite or not below the limit, as text; empty when none.
std::string first_bad(const Driver& d, std::uint32_t frames, float limit = kPeakLimit) {
    for (std::size_t ch = 0; ch < d.out.size(); ++ch)
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float v = d.out[ch][i];
            if (!std::isfinite(v) || std::fabs(v) >= limit) {
                std::ostringstream s;
                s << "output channel " << ch << " (bus " << ch / 2 << ") frame " << i << " = " << v;
                return s.str();
            }
        }
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State

TEST_P(Robust, MalformedStateIsRefusedAndChangesNothing) {
    const Case c = GetParam();
    auto d = make_driver(c.binding, c.name);
    if (!d->supported()) GTEST_SKIP() << c.name << " has no 64-bit processing";
    d->activate(48000, 256);
    Noise noise(256, 7);

    // Settings away from the defaults, so that a load that fell back to them would show.
    std::mt19937 rng(99);
    d->randomize(rng, {});
    ASSERT_TRUE(d->process(noise.l.data(), noise.r.data(), 256));
    const std::vector<std::uint8_t> real = d->save();
    ASSERT_GE(real.size(), 14u);
    std::uint64_t chunk_id = 0;
    std::memcpy(&chunk_id, real.data() + 4, 8);

    auto refused_unchanged = [&](const std::vector<std::uint8_t>& chunk, const std::string& what) {
        EXPECT_FALSE(d->load(chunk)) << what << " was accepted";
        EXPECT_EQ(d->save(), real) << what << " changed the state";
    };

    // Cut anywhere before the end of the first program (the last byte of a one-program chunk
    // after it is the end-of-chunk byte, never read).
    for (std::size_t len = 0; len + 1 < real.size(); ++len)
        refused_unchanged(std::vector<std::uint8_t>(real.begin(), real.begin() + static_cast<long>(len)),
                          "the chunk cut to " + std::to_string(len) + " bytes");

    // Another plug-in's chunk id; the other magic numbers.
    {
        auto other = real;
        other[4] ^= 0x01;
        refused_unchanged(other, "a chunk with another chunk id");
        other = real;
        other[0] ^= 0x10;
        refused_unchanged(other, "a chunk with another magic");
    }

    // Random bytes.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 160);
    for (int i = 0; i < 200; ++i) {
        std::vector<std::uint8_t> chunk(length(rng));
        for (auto& b : chunk) b = static_cast<std::uint8_t>(byte(rng));
        refused_unchanged(chunk, "random chunk " + std::to_string(i));
    }

    // The right header, then random records; and the real chunk with a few bytes changed.
    // Refused ones change nothing; accepted ones leave a state that saves, reloads and plays.
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> chunk;
        if (i % 2 == 0) {
            chunk.assign(real.begin(), real.begin() + 12);
            chunk.push_back(3);
            const std::size_t tail = length(rng);
            for (std::size_t k = 0; k < tail; ++k) chunk.push_back(static_cast<std::uint8_t>(byte(rng)));
        } else {
            chunk = real;
            std::uniform_int_distribution<std::size_t> at(12, real.size() - 1);
            for (int k = 0; k < 1 + i % 3; ++k) chunk[at(rng)] = static_cast<std::uint8_t>(byte(rng));
        }
        SCOPED_TRACE("chunk " + std::to_string(i));
        if (!d->load(chunk)) {
            ASSERT_EQ(d->save(), real) << "a refused chunk changed the state";
            continue;
        }
        ++accepted;
        const auto saved = d->save();
        ASSERT_TRUE(d->load(saved));
        EXPECT_EQ(d->save(), saved);
        for (int block = 0; block < 4; ++block) {
            ASSERT_TRUE(d->process(noise.l.data(), noise.r.data(), 256));
            const std::string bad = first_bad(*d, 256, peak_limit(c.name));
            ASSERT_TRUE(bad.empty()) << "after an accepted chunk: " << bad;
        }
        ASSERT_TRUE(d->load(real));
        ASSERT_EQ(d->save(), real);
    }
    RecordProperty("accepted_mutations", accepted);
}

// ---------------------------------------------------------------------------------------------
// Soak

TEST_P(Robust, RandomAutomationStaysFiniteAndBounded) {
    const Case c = GetParam();
    const double seconds = soak_seconds();
    Noise noise(1 << 16, 3);
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(case_name(c))));
    std::uniform_real_distribution<double> octaves(0.0, 13.0);
    std::uniform_int_distribution<std::size_t> offset(0, (1 << 16) - 8192);
    const NameSet slow = costly_parameters(c.name);
    const float limit = peak_limit(c.name);
    for (const int rate : {44100, 48000, 96000}) {
        auto d = make_driver(c.binding, c.name);
        if (!d->supported()) GTEST_SKIP() << c.name << " has no 64-bit processing";
        d->activate(rate, 8192);
        const double total = seconds * rate;
        double done = 0;
        std::string previous;
        for (int block = 0; done < total; ++block) {
            std::uint32_t frames = block == 0   ? 1u
                                   : block == 1 ? 8192u
                                                : static_cast<std::uint32_t>(std::lround(std::exp2(octaves(rng))));
            frames = std::min<std::uint32_t>(std::max<std::uint32_t>(frames, 1u), 8192u);
            // Settings that rebuild delay memory (megabytes) change every eighth block only.
            d->randomize(rng, block % 8 == 0 ? NameSet{} : slow);
            const std::size_t at = offset(rng);
            ASSERT_TRUE(d->process(noise.l.data() + at, noise.r.data() + at, frames))
                << rate << " Hz, block " << block << " of " << frames << " frames refused";
            const std::string bad = first_bad(*d, frames, limit);
            ASSERT_TRUE(bad.empty()) << rate << " Hz, block " << block << " of " << frames << " frames, after "
                                     << done << " frames: " << bad << "\nsettings of the block: " << d->describe()
                                     << "\nsettings of the block before: " << previous;
            previous = d->describe();
            done += frames;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// NaN and infinity at the input

TEST_P(Robust, ResetRecoversFromNanAndInfinityInput) {
    const Case c = GetParam();
    Noise noise(512, 11);
    std::vector<float> bad_l(noise.l), bad_r(noise.r);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < 512; i += 37) {
        bad_l[i] = nan;
        bad_r[i + 5 < 512 ? i + 5 : i] = inf;
        if (i + 11 < 512) bad_l[i + 11] = -inf;
        if (i + 19 < 512) bad_r[i + 19] = nan;
    }
    std::mt19937 rng(5);
    for (int setting = 0; setting < 4; ++setting) {
        SCOPED_TRACE(setting == 0 ? std::string("defaults") : "random settings " + std::to_string(setting));
        auto d = make_driver(c.binding, c.name);
        if (!d->supported()) GTEST_SKIP() << c.name << " has no 64-bit processing";
        d->activate(48000, 512);
        std::string settings = "defaults";
        if (setting > 0) {
            d->randomize(rng, {});
            settings = d->describe();
        }
        for (int block = 0; block < 4; ++block) ASSERT_TRUE(d->process(noise.l.data(), noise.r.data(), 512));
        ASSERT_TRUE(d->process(bad_l.data(), bad_r.data(), 512));
        for (int block = 0; block < 8; ++block) ASSERT_TRUE(d->process(noise.l.data(), noise.r.data(), 512));
        d->reset();
        // Two seconds, longer than the reach of every delay line at the default settings.
        for (int block = 0; block < 2 * 48000 / 512; ++block) {
            ASSERT_TRUE(d->process(noise.l.data(), noise.r.data(), 512));
            const std::string bad = first_bad(*d, 512, std::numeric_limits<float>::infinity());
            ASSERT_TRUE(bad.empty()) << "block " << block << " after the reset: " << bad << "\nsettings: " << settings;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Robust, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });
