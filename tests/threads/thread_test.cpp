// Two threads on one plug-in instance, as a DAW drives it: the audio thread renders blocks
// (with its own automation and a running transport) while the main thread edits parameters,
// reads them back, saves and loads state and reads the gain-reduction meter. In CLAP the
// main thread also flushes parameters in the gaps where the audio thread has stopped
// processing (and once in a while deactivates and reactivates at another rate).
//
// Each case runs a bounded number of blocks and edits. Its purpose is to give
// ThreadSanitizer (scripts/tsan.sh) real overlap to look at; in an ordinary build it checks
// that every call answers as it should and that the audio stays finite.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clap_host.h"
#include "vst3_host.h"

namespace {

// The deliverables under test, from the build ("qhComp,qhReverb,...").
std::vector<std::string> deliverables() {
    std::vector<std::string> names;
    std::stringstream list(QH_THREAD_PLUGINS);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

constexpr std::uint32_t kBlock = 64;
constexpr int kMinBlocks = 300;        // audio blocks per case, at least
constexpr int kMainSteps = 400;        // main-thread operations per case
constexpr int kFlushPhases = 12;       // CLAP: times the audio thread stops for a main-thread flush

// Noise input for the audio thread, refilled per block.
struct Noise {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    float next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<double>(state >> 40) / 16777216.0 * 1.6 - 0.8);
    }
};

struct Buffers {
    std::vector<float> in_l = std::vector<float>(kBlock), in_r = std::vector<float>(kBlock);
    std::vector<float> out_l = std::vector<float>(kBlock), out_r = std::vector<float>(kBlock);
    Noise noise;
    void fill() {
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            in_l[i] = noise.next();
            in_r[i] = noise.next();
        }
    }
    // Non-finite output samples of the last block.
    int bad() const {
        int n = 0;
        for (std::uint32_t i = 0; i < kBlock; ++i) n += !std::isfinite(out_l[i]) + !std::isfinite(out_r[i]);
        return n;
    }
};

// A failure caught on a thread, reported on the test's own thread.
struct Failure {
    std::string text;
    void take(const char* where) {
        try {
            throw;
        } catch (const std::exception& e) {
            text = std::string(where) + ": " + e.what();
        } catch (...) {
            text = std::string(where) + ": unknown exception";
        }
    }
};

class Threads : public ::testing::TestWithParam<std::string> {};

// VST3: setParamNormalized, getParamNormalized, getState and setState (good and cut chunks),
// the latency and the gain-reduction meter on the main thread; process with automation and a
// changing tempo, and now and then a parameter flush, on the audio thread.
TEST_P(Threads, Vst3EditsAndStateWhileProcessing) {
    vst3host::Module module(vst3host::vst3_path(GetParam()));
    vst3host::Instance fx(module);
    fx.setup(48000, 4096);
    const auto params = fx.parameters();
    ASSERT_FALSE(params.empty());

    // Chunks of a few random settings, saved before the threads start.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<std::uint8_t>> chunks{fx.save_state()};
    for (int k = 0; k < 4; ++k) {
        for (const auto& p : params) fx.edit_param(p.id, unit(rng));
        chunks.push_back(fx.save_state());
    }
    ASSERT_EQ(fx.load_state(chunks[0]), Steinberg::kResultOk);
    const std::vector<std::uint8_t> cut(chunks[1].begin(), chunks[1].begin() + chunks[1].size() / 2);
    const bool has_meter = fx.gain_reduction().has_value();

    std::atomic<int> blocks{0};
    std::atomic<bool> main_done{false};
    std::atomic<bool> audio_finished{false};
    Failure audio_failure;
    int bad_samples = 0;
    int refused_blocks = 0;

    std::thread audio([&] {
        try {
            Buffers b;
            std::mt19937 arng(11);
            double beats = 0.0;
            std::int64_t samples = 0;
            for (int n = 0; n < kMinBlocks || !main_done.load(std::memory_order_acquire); ++n) {
                Steinberg::Vst::ProcessContext ctx{};
                ctx.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid |
                            Steinberg::Vst::ProcessContext::kProjectTimeMusicValid;
                ctx.sampleRate = 48000.0;
                ctx.tempo = 60.0 + 120.0 * unit(arng);
                ctx.projectTimeSamples = samples;
                ctx.projectTimeMusic = beats;
                fx.process_context = ctx;
                if (n % 3 == 0) {
                    const auto& p = params[arng() % params.size()];
                    fx.set_param(p.id, unit(arng));
                }
                // Now and then a parameter flush: a block without audio buffers.
                if (n % 50 == 25 && fx.flush() != Steinberg::kResultOk) ++refused_blocks;
                b.fill();
                if (fx.process(b.in_l.data(), b.in_r.data(), b.out_l.data(), b.out_r.data(), kBlock) !=
                    Steinberg::kResultOk)
                    ++refused_blocks;
                bad_samples += b.bad();
                samples += kBlock;
                beats += kBlock / 48000.0 * ctx.tempo / 60.0;
                blocks.fetch_add(1, std::memory_order_release);
            }
        } catch (...) {
            audio_failure.take("audio thread");
        }
        audio_finished.store(true, std::memory_order_release);
    });

    while (blocks.load(std::memory_order_acquire) == 0 && !audio_finished.load(std::memory_order_acquire))
        std::this_thread::yield();
    int failed_edits = 0, refused_good = 0, accepted_cut = 0;
    try {
        for (int i = 0; i < kMainSteps; ++i) {
            const auto& p = params[rng() % params.size()];
            if (fx.edit_param(p.id, unit(rng)) != Steinberg::kResultOk) ++failed_edits;
            const double back = fx.get_param(params[rng() % params.size()].id);
            if (!(back >= 0.0 && back <= 1.0)) ++failed_edits;
            if (i % 16 == 5 && fx.load_state(chunks[(i / 16) % chunks.size()]) != Steinberg::kResultOk) ++refused_good;
            if (i % 32 == 9 && fx.load_state(cut) == Steinberg::kResultOk) ++accepted_cut;
            if (i % 32 == 21) fx.save_state();
            // The latency may change under the audio thread (a hook reports it); no effect has a second of it.
            if (i % 8 == 3 && fx.processor->getLatencySamples() > 48000u) ++failed_edits;
            if (has_meter && i % 4 == 0) {
                const auto db = fx.gain_reduction();
                if (!db || !std::isfinite(*db)) ++failed_edits;
            }
            if (i % 8 == 0) std::this_thread::yield();
        }
    } catch (...) {
        Failure f;
        f.take("main thread");
        ADD_FAILURE() << f.text;
    }
    main_done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(audio_failure.text, "");
    EXPECT_EQ(failed_edits, 0);
    EXPECT_EQ(refused_good, 0);
    EXPECT_EQ(accepted_cut, 0);
    EXPECT_EQ(refused_blocks, 0);
    EXPECT_EQ(bad_samples, 0);
    EXPECT_GE(blocks.load(), kMinBlocks);
}

// CLAP: state load and save, get_value, value_to_text and the latency on the main thread
// while the audio thread processes with its own parameter and modulation events; in between,
// the audio thread stops processing and the main thread flushes queued values (every other
// time with a deactivate and an activation at another rate around it), then the audio thread
// goes on.
TEST_P(Threads, ClapStateWhileProcessingAndFlushWhileStopped) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    hux_test::ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000, 1, 4096));
    const auto params = p.params();
    ASSERT_FALSE(params.empty());

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto random_value = [&](std::mt19937& g, const clap_param_info_t& info) {
        return info.min_value + (info.max_value - info.min_value) * unit(g);
    };
    std::vector<std::vector<std::uint8_t>> chunks;
    for (int k = 0; k < 5; ++k) {
        if (k > 0)
            for (const auto& info : params) p.set_param(info.id, random_value(rng, info));
        p.flush();
        auto chunk = p.save();
        ASSERT_TRUE(chunk.has_value());
        chunks.push_back(*chunk);
    }
    ASSERT_TRUE(p.load(chunks[0]));
    p.flush();
    const std::vector<std::uint8_t> cut(chunks[2].begin(), chunks[2].begin() + chunks[2].size() / 2);
    hux_test::Transport transport;
    transport.tempo = 97.0;
    p.set_transport(transport);

    // Hand-over between the threads: 0 audio runs, 1 audio stopped (main may flush), 2 main
    // done with the flush. Only the audio thread stores 0 and 1, only the main thread 2.
    std::atomic<int> phase{0};
    std::atomic<bool> main_done{false};
    std::atomic<bool> audio_finished{false};
    std::atomic<int> blocks{0};
    Failure audio_failure;
    int bad_samples = 0;

    std::thread audio([&] {
        try {
            Buffers b;
            std::mt19937 arng(13);
            int stops = 0;
            for (int n = 0; n < kMinBlocks || !main_done.load(std::memory_order_acquire); ++n) {
                if (n % 2 == 0) {
                    const auto& info = params[arng() % params.size()];
                    p.set_param(info.id, random_value(arng, info));
                }
                if (n % 5 == 0) {
                    const auto& info = params[arng() % params.size()];
                    if (info.flags & CLAP_PARAM_IS_MODULATABLE)
                        p.mod_param(info.id, (unit(arng) - 0.5) * (info.max_value - info.min_value));
                }
                b.fill();
                p.process(b.in_l.data(), b.in_r.data(), b.out_l.data(), b.out_r.data(), kBlock);
                bad_samples += b.bad();
                blocks.fetch_add(1, std::memory_order_release);
                if (n % 25 == 24 && stops < kFlushPhases && phase.load(std::memory_order_acquire) == 0) {
                    p.stop_processing();
                    phase.store(1, std::memory_order_release);
                    while (phase.load(std::memory_order_acquire) == 1 && !main_done.load(std::memory_order_acquire))
                        std::this_thread::yield();
                    phase.store(0, std::memory_order_release);
                    ++stops;  // the next process call starts processing again
                }
            }
        } catch (...) {
            audio_failure.take("audio thread");
        }
        audio_finished.store(true, std::memory_order_release);
    });

    while (blocks.load(std::memory_order_acquire) == 0 && !audio_finished.load(std::memory_order_acquire))
        std::this_thread::yield();
    int failures = 0, accepted_cut = 0, flushes = 0;
    try {
        for (int i = 0; i < kMainSteps; ++i) {
            if (phase.load(std::memory_order_acquire) == 1) {
                // The audio thread is parked with the plug-in not processing.
                const bool around = flushes % 2 == 1;
                if (around) p.deactivate();
                for (int k = 0; k < 4; ++k) {
                    const auto& info = params[rng() % params.size()];
                    p.set_param(info.id, random_value(rng, info));
                }
                p.flush();
                if (around && !p.activate(flushes % 4 == 1 ? 44100 : 48000, 1, 4096)) ++failures;
                ++flushes;
                phase.store(2, std::memory_order_release);
            }
            const auto& info = params[rng() % params.size()];
            const auto v = p.try_value(info.id);
            if (!v || *v < info.min_value || *v > info.max_value) ++failures;
            if (!p.text(info.id, random_value(rng, info))) ++failures;
            if (i % 16 == 3 && !p.load(chunks[(i / 16) % chunks.size()])) ++failures;
            if (i % 32 == 11 && p.load(cut)) ++accepted_cut;
            if (i % 32 == 27 && !p.save()) ++failures;
            if (i % 8 == 5 && p.latency() > 48000u) ++failures;
            if (i % 8 == 0) std::this_thread::yield();
        }
        // Serve the flush phases still to come, so that each one runs.
        while (flushes < kFlushPhases && !audio_finished.load(std::memory_order_acquire)) {
            if (phase.load(std::memory_order_acquire) == 1) {
                p.flush();
                ++flushes;
                phase.store(2, std::memory_order_release);
            }
            std::this_thread::yield();
        }
    } catch (...) {
        Failure f;
        f.take("main thread");
        ADD_FAILURE() << f.text;
    }
    // Release a parked audio thread and let it finish.
    main_done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(audio_failure.text, "");
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(accepted_cut, 0);
    EXPECT_EQ(bad_samples, 0);
    EXPECT_EQ(flushes, kFlushPhases);
    EXPECT_TRUE(p.record().errors.empty()) << p.record().errors.front();
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Threads, ::testing::ValuesIn(deliverables()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
