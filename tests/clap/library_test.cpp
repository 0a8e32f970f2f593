// The built test deliverable qhTestFx through its exported CLAP entry, as a host loads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "clap_host.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

// Parameter ids as the plug-in reports them; they are not display indices (Mix comes first in
// display order with id 1), and kDelay at 300 shows that ids need not run on from the others.
enum : clap_id { kGain = 0, kMix = 1, kFreq = 2, kMode = 3, kInvert = 4, kSteps = 5, kDelay = 300 };

// Every test in this file loads the same library from this path.
const std::string kPath = hux_test::clap_path("qhTestFx");

// Distinct nonzero samples with the right channel negative at twice the slope, so a wrong gain,
// sign or channel swap shows: sample 9 gives 0.01 left and -0.02 right.
Stereo ramp(std::size_t n) {
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.l[i] = 0.001f * static_cast<float>(i + 1);
        s.r[i] = -0.002f * static_cast<float>(i + 1);
    }
    return s;
}

// ---- entry, factory, descriptor --------------------------------------------------------------

TEST(ClapLibrary, EntryAndFactory) {
    ClapHost host(kPath);
    // The entry must report CLAP 1.2.3, and get_factory must match the factory id exactly,
    // answering null for longer, shorter, other and null ids.
    const clap_plugin_entry_t& e = host.entry();
    EXPECT_EQ(e.clap_version.major, 1u);
    EXPECT_EQ(e.clap_version.minor, 2u);
    EXPECT_EQ(e.clap_version.revision, 3u);
    EXPECT_NE(e.get_factory("clap.plugin-factory"), nullptr);
    EXPECT_EQ(e.get_factory("clap.plugin-factory.x"), nullptr);  // the whole string counts
    EXPECT_EQ(e.get_factory("clap.plugin-factor"), nullptr);
    EXPECT_EQ(e.get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ(e.get_factory(nullptr), nullptr);

    const clap_plugin_factory_t& f = host.factory();
    // The library holds one plug-in; an index past the count is expected to give the same
    // descriptor rather than null.
    EXPECT_EQ(f.get_plugin_count(&f), 1u);
    const clap_plugin_descriptor_t* d = f.get_plugin_descriptor(&f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(f.get_plugin_descriptor(&f, 5), d);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 3u);
    EXPECT_STREQ(d->id, "qhTestFx");
    EXPECT_STREQ(d->name, "qhTestFx");
    EXPECT_STREQ(d->vendor, "Quarnholt Engineering");
    EXPECT_GT(std::strlen(d->url), 0u);
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, "0.11.0");
    EXPECT_STREQ(d->description, "");
    // The features list is null-terminated after exactly two entries.
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "audio-effect");
    EXPECT_STREQ(d->features[1], "stereo");
    EXPECT_EQ(d->features[2], nullptr);
}

TEST(ClapLibrary, CreateOnlyTheLibrarysOwnId) {
    // Ids are compared exactly and case-sensitively; a prefix, a longer id, other case and null
    // are all refused.
    ClapHost host(kPath);
    EXPECT_TRUE(host.try_create("qhTestFx"));
    EXPECT_FALSE(host.try_create("qhTestF"));
    EXPECT_FALSE(host.try_create("qhTestFxx"));
    EXPECT_FALSE(host.try_create("QHTESTFX"));
    EXPECT_FALSE(host.try_create(nullptr));
    // Two instances live side by side.
    auto a = host.create();
    auto b = host.create();
    // The plug-in is not active, so set_param_now delivers the value through a params flush; the
    // second instance must keep its own default of 0.
    a.set_param_now(kGain, 3.0);
    EXPECT_EQ(a.value(kGain), 3.0);
    EXPECT_EQ(b.value(kGain), 0.0);
}

TEST(ClapLibrary, ExportsOnlyTheEntryPoints) {
    // Each line of nm output ends with the symbol name, so the text after the last blank is taken
    // as the name.
    FILE* nm = popen(("nm -D --defined-only '" + kPath + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, nm)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto blank = s.find_last_of(' ');
        names.insert(blank == std::string::npos ? s : s.substr(blank + 1));
    }
    const int status = pclose(nm);
    // Skipped only when nm failed and listed nothing; a nonzero status with names still has them
    // checked.
    if (status != 0 && names.empty()) GTEST_SKIP() << "nm is not available";
    // Any exported name outside this set fails the test; only clap_entry is required.
    const std::set<std::string> allowed = {"clap_entry", "GetPluginFactory", "ModuleEntry", "ModuleExit"};
    EXPECT_TRUE(names.count("clap_entry"));
    for (const auto& n : names) EXPECT_TRUE(allowed.count(n)) << "exported: " << n;

    ClapHost host(kPath);
    EXPECT_NE(host.symbol("clap_entry"), nullptr);
    // An internal C++ symbol of the library must not be reachable through dlsym either.
    EXPECT_EQ(host.symbol("_ZN3hux13parse_decimalESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
}

// ---- extensions ------------------------------------------------------------------------------

TEST(ClapLibrary, ExtensionIdsAndAudioPorts) {
    ClapHost host(kPath);
    auto p = host.create();
    for (const char* id : {"clap.audio-ports", "clap.latency", "clap.params", "clap.state"})
        EXPECT_NE(p.extension(id), nullptr) << id;
    // Near-miss ids, an empty id and extensions this deliverable does not offer all give null.
    for (const char* id : {"clap.params.x", "clap.param", "clap.gain-adjustment-metering/0", "clap.gui", ""})
        EXPECT_EQ(p.extension(id), nullptr) << id;
    EXPECT_EQ(p.extension(nullptr), nullptr);
    // The host asked for its three extensions at init.
    const auto& q = p.record().extension_queries;
    EXPECT_EQ(q, (std::vector<std::string>{"clap.state", "clap.latency", "clap.params"}));

    for (bool input : {true, false}) {
        ASSERT_EQ(p.port_count(input), 1u);
        const auto info = p.port(0, input);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->id, 0u);
        EXPECT_STREQ(info->name, "Main");
        EXPECT_EQ(info->flags, static_cast<std::uint32_t>(CLAP_AUDIO_PORT_IS_MAIN |
                                                          CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE));
        EXPECT_EQ(info->channel_count, 2u);
        EXPECT_STREQ(info->port_type, "stereo");
        EXPECT_EQ(info->in_place_pair, 0u);
    }
    // The 0x5A pattern shows that get for a missing output port answers false and leaves the info
    // untouched.
    auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p.extension(CLAP_EXT_AUDIO_PORTS));
    clap_audio_port_info_t untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_FALSE(ports->get(p.raw(), 1, false, &untouched));
    EXPECT_EQ(untouched.id, 0x5A5A5A5Au);
}

// ---- parameters ------------------------------------------------------------------------------

struct ParamRow {
    clap_id id;
    const char* name;
    std::uint32_t flags;
    double min, max, initial;
};

const std::vector<ParamRow>& rows() {
    // Automatable, stepped and modulatable flags, combined per row below.
    constexpr std::uint32_t A = CLAP_PARAM_IS_AUTOMATABLE, S = CLAP_PARAM_IS_STEPPED, M = CLAP_PARAM_IS_MODULATABLE;
    // Built once on first call; the Freq bounds are log2 of Hz taken in float, so they match the
    // float values the plug-in reports.
    static const std::vector<ParamRow> r = {
        {kMix, "Mix", A | M, 0, 100, 100},
        {kGain, "Gain", A | M, -24, 24, 0},
        {kFreq, "Freq", A | M, std::log2(20.0f), std::log2(20000.0f), std::log2(1000.0f)},
        {kMode, "Mode", A | S, 0, 2, 1},
        {kInvert, "Invert", A | S, 0, 1, 0},
        {kSteps, "Steps", A | S | M, -12, 12, 3},
        {kDelay, "Delay", A | S | M, 0, 64, 0},
    };
    return r;
}

TEST(ClapLibrary, ParameterInfoInDisplayOrderWithTheStartingValueAsDefault) {
    ClapHost host(kPath);
    auto p = host.create();
    ASSERT_EQ(p.param_count(), rows().size());
    for (std::uint32_t i = 0; i < rows().size(); ++i) {
        const ParamRow& row = rows()[i];
        const clap_param_info_t info = p.param_info(i);
        EXPECT_EQ(info.id, row.id);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.flags, row.flags) << row.name;
        // Each parameter carries a non-null cookie for the host to pass back in events.
        EXPECT_NE(info.cookie, nullptr);
        EXPECT_EQ(info.min_value, static_cast<double>(static_cast<float>(row.min))) << row.name;
        EXPECT_EQ(info.max_value, static_cast<double>(static_cast<float>(row.max))) << row.name;
        EXPECT_EQ(info.default_value, static_cast<double>(static_cast<float>(row.initial))) << row.name;
        // The reported default must be the value the instance starts with.
        EXPECT_EQ(info.default_value, p.value(row.id)) << row.name;
    }
    clap_param_info_t info{};
    // An index past the count and an unknown id (7 is not among 0 to 5 and 300) are refused by
    // get_info, get_value, value_to_text and text_to_value.
    EXPECT_FALSE(p.try_param_info(p.param_count(), &info));
    EXPECT_FALSE(p.try_value(7));
    EXPECT_FALSE(p.text(7, 0.0));
    EXPECT_FALSE(p.parse(7, "1"));
}

TEST(ClapLibrary, ValueTexts) {
    ClapHost host(kPath);
    auto p = host.create();
    // -3.25 lies exactly halfway and the expected text rounds it away from zero to one decimal.
    EXPECT_EQ(p.text(kGain, -3.25), "-3.3 dB");
    EXPECT_EQ(p.text(kMix, 12.34), "12.3 %");
    EXPECT_EQ(p.text(kFreq, std::log2(1000.0f)), "1000.0 Hz");
    // Named modes carry the trailing blank as well, so text up to the first blank is always the
    // value part.
    EXPECT_EQ(p.text(kMode, 0.0), "Clean ");  // the blank comes also without a unit
    EXPECT_EQ(p.text(kMode, 2.0), "Hot ");
    // Stepped values round to the nearest step with halves away from zero: 0.5 shows On, 0.49 Off,
    // -2.5 gives -3.
    EXPECT_EQ(p.text(kInvert, 0.5), "On ");
    EXPECT_EQ(p.text(kInvert, 0.49), "Off ");
    EXPECT_EQ(p.text(kSteps, -2.5), "-3 st");
    // Capacity 4 leaves room for three characters and the terminator; capacity 1 only for the
    // terminator; at capacity 0 the plug-in answers false.
    EXPECT_EQ(p.text(kGain, -3.25, 4), "-3.");  // cut to the buffer, terminated
    EXPECT_EQ(p.text(kGain, -3.25, 1), "");
    EXPECT_FALSE(p.text(kGain, 0.0, 0));
}

TEST(ClapLibrary, EveryValueTextReadsBack) {
    ClapHost host(kPath);
    auto p = host.create();
    for (const clap_param_info_t& info : p.params()) {
        // Six points across each range, stepped parameters rounded to a whole step, must survive
        // text, parse and text again unchanged.
        for (double t : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0}) {
            double v = info.min_value + t * (info.max_value - info.min_value);
            if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
            const auto text = p.text(info.id, v);
            ASSERT_TRUE(text) << info.name;
            const auto back = p.parse(info.id, *text);
            ASSERT_TRUE(back) << info.name << ": " << *text;
            EXPECT_EQ(p.text(info.id, *back), text) << info.name;
            // Also without the unit, as hosts show it in text fields.
            const auto unitless = text->substr(0, text->find(' '));
            const auto back2 = p.parse(info.id, unitless);
            ASSERT_TRUE(back2) << info.name << ": " << unitless;
            EXPECT_EQ(p.text(info.id, *back2), text) << info.name;
        }
    }
}

TEST(ClapLibrary, TextToValue) {
    ClapHost host(kPath);
    auto p = host.create();
    // Leading blanks and the unit are accepted; out-of-range values come back unclamped.
    EXPECT_EQ(p.parse(kGain, "  -7.5 dB"), -7.5);
    EXPECT_EQ(p.parse(kGain, "100"), 100.0);  // not clamped
    // Freq is read in Hz and stored as log2 of the float value.
    EXPECT_EQ(p.parse(kFreq, "12.7"), static_cast<double>(std::log2(12.7f)));
    EXPECT_EQ(p.parse(kMode, "Hot"), 2.0);
    EXPECT_EQ(p.parse(kInvert, "On"), 1.0);
    EXPECT_EQ(p.parse(kInvert, "Off"), 0.0);
    EXPECT_FALSE(p.parse(kGain, "loud"));
    EXPECT_FALSE(p.parse(kGain, ""));
    // Texts with no value on the log2 scale are refused rather than giving NaN or infinity.
    EXPECT_FALSE(p.parse(kFreq, "-5"));  // log2 of a negative number
    EXPECT_FALSE(p.parse(kFreq, "0"));   // log2 of 0
}

// ---- processing ------------------------------------------------------------------------------

TEST(ClapLibrary, ParameterEventsShapeTheSound) {
    ClapHost host(kPath);
    auto p = host.create();
    // With the starting values (0 dB, Mix 100, not inverted) the block passes the input through
    // unchanged.
    ASSERT_TRUE(p.activate(48000));
    const Stereo in = ramp(256);
    Stereo out = p.render(in);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out.l[i], in.l[i]);

    p.set_param(kGain, 6.0);
    p.set_param(kInvert, 1.0);
    out = p.render(in);
    // +6 dB is about 1.995 times, and Invert flips the sign.
    const float g = -std::pow(10.0f, 6.0f / 20.0f);
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_FLOAT_EQ(out.l[i], in.l[i] * g);
        ASSERT_FLOAT_EQ(out.r[i], in.r[i] * g);
    }
    EXPECT_EQ(p.value(kGain), 6.0);

    // A -6 modulation cancels the +6 dB, so only the inversion remains, while the reported value
    // stays 6.
    p.mod_param(kGain, -6.0);  // modulation moves the sound, not the value
    out = p.render(in);
    EXPECT_FLOAT_EQ(out.l[10], -in.l[10]);
    EXPECT_EQ(p.value(kGain), 6.0);

    // A NaN value is ignored, keeping 6, and an out-of-range value is clamped to the maximum of
    // 100.
    p.set_param(kGain, std::nan(""));
    p.set_param(kMix, 1e6);
    out = p.render(in);
    EXPECT_EQ(p.value(kGain), 6.0);
    EXPECT_EQ(p.value(kMix), 100.0);

    // In-place processing: the same buffers for input and output.
    Stereo io = in;
    // Input and output share buffers; the result must still be the inverted input.
    p.process(io.l.data(), io.r.data(), io.l.data(), io.r.data(), static_cast<std::uint32_t>(io.size()));
    EXPECT_FLOAT_EQ(io.l[5], -in.l[5]);
    EXPECT_TRUE(p.record().errors.empty());
}

TEST(ClapLibrary, LatencyFollowsTheDelayAfterARestart) {
    ClapHost host(kPath);
    auto p = host.create();
    // With Delay 0 there is no latency; setting it during processing must ask for a restart rather
    // than report a new latency at once.
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.latency(), 0u);
    p.set_param(kDelay, 10.0);
    Stereo impulse(64);
    impulse.l[0] = 1.0f;
    Stereo out = p.render(impulse);
    EXPECT_EQ(p.record().restart_requests, 1);
    // The impulse at frame 0 already comes out 10 frames later in the same block, before the host
    // has restarted.
    EXPECT_EQ(out.l[10], 1.0f);
    p.deactivate();
    // The restart happens here; the new latency must be reported inside activate, the only place
    // the host accepts it.
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.record().latency_changed, 1);
    EXPECT_EQ(p.latency(), 10u);
    // Setting the same delay again must not ask for another restart.
    p.set_param(kDelay, 10.0);
    p.render(impulse);
    EXPECT_EQ(p.record().restart_requests, 1);
    EXPECT_TRUE(p.record().errors.empty());
}

TEST(ClapLibrary, MissingPortsOrChannelsTouchNoAudioButApplyEvents) {
    ClapHost host(kPath);
    auto p = host.create();
    ASSERT_TRUE(p.activate(48000));
    // Outputs are filled with 9.0 so any write by the plug-in shows.
    std::vector<float> l(32, 0.5f), r(32, 0.5f), ol(32, 9.0f), orr(32, 9.0f);
    float* in_ch[] = {l.data(), r.data()};
    float* out_ch[] = {ol.data(), orr.data()};
    float* half[] = {ol.data(), nullptr};
    const clap_audio_buffer_t in{in_ch, nullptr, 2, 0, 0};
    clap_audio_buffer_t out{out_ch, nullptr, 2, 0, 0};
    clap_audio_buffer_t mono{out_ch, nullptr, 1, 0, 0};
    clap_audio_buffer_t null_list{nullptr, nullptr, 2, 0, 0};
    clap_audio_buffer_t null_channel{half, nullptr, 2, 0, 0};
    struct Case {
        const clap_audio_buffer_t* in;
        std::uint32_t nin;
        clap_audio_buffer_t* out;
        std::uint32_t nout;
    };
    // Cases: no buffers, only inputs, only outputs, a count of 0 with a pointer, a mono output, a
    // null channel list, one null channel, a null input list, and a count of 1 with null outputs.
    const Case cases[] = {
        {nullptr, 0, nullptr, 0}, {&in, 1, nullptr, 0},  {nullptr, 0, &out, 1},       {&in, 0, &out, 1},
        {&in, 1, &out, 0},        {&in, 1, &mono, 1},    {&in, 1, &null_list, 1},     {&in, 1, &null_channel, 1},
        {&null_list, 1, &out, 1}, {&in, 1, nullptr, 1},
    };
    // Each case sets a new gain, so the value check proves the events of that very block were
    // applied even when no audio was processed.
    double gain = 0.0;
    for (const Case& c : cases) {
        gain += 1.0;
        p.set_param(kGain, gain);
        EXPECT_EQ(p.process_buffers(c.in, c.nin, c.out, c.nout, 32), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(p.value(kGain), gain);
        EXPECT_EQ(ol[0], 9.0f);
        EXPECT_EQ(orr[31], 9.0f);
    }
}

// ---- state -----------------------------------------------------------------------------------

std::vector<std::uint8_t> default_chunk() {
    std::vector<std::uint8_t> c = {
        0x62, 0x60, 0x43, 0x2A, 0xFF, 0xFA, 0x93, 0xB4, 0, 0, 0, 0,  // header: magic, chunk_id
        3,    0,    0,    0,    0,    0,                              // program 0, empty name
        0x88, 0,    0,                                                // Gain 0
        0x88, 1,    100,                                              // Mix 100
        0x94, 2,    0,    0,    0,    0,                              // Freq, f32 below
        0x88, 3,    1,                                                // Mode 1
        0x88, 4,    0,                                                // Invert 0
        0x88, 5,    3,                                                // Steps 3
        0x08, 0x2C, 0x01, 0,    0,    0,                              // Delay (id 300) 0
        0,    0,                                                      // end of program, end of chunk
    };
    // exp2 of log2 of 1000 in float is the value the plug-in holds for Freq, which need not be
    // exactly 1000; its bytes fill the slot the table leaves zero.
    const float freq = std::exp2(std::log2(1000.0f));
    std::memcpy(&c[26], &freq, 4);
    return c;
}

TEST(ClapLibrary, SaveWritesTheChunkThroughShortWrites) {
    ClapHost host(kPath);
    auto p = host.create();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(*chunk, default_chunk());
    // The stream takes at most per_call bytes per write, so the plug-in must keep writing until
    // everything is through, giving the same bytes in at least size / per_call calls.
    for (std::uint64_t per_call : {1, 3, 7}) {
        const auto small = p.save({.max_per_call = per_call});
        ASSERT_TRUE(small) << per_call;
        EXPECT_EQ(*small, *chunk) << per_call;
        EXPECT_GE(p.last_stream().calls, chunk->size() / per_call);
    }
}

TEST(ClapLibrary, SaveIntoAFailingStreamAnswersFalse) {
    ClapHost host(kPath);
    auto p = host.create();
    // The stream fails once that many bytes went through; 0 fails the very first write, and each
    // case must make save answer false.
    for (std::int64_t after : {0, 1, 12, 30}) EXPECT_FALSE(p.save({.fail_after = after})) << after;
}

TEST(ClapLibrary, LoadRestoresValuesAndAsksTheHostToRescan) {
    ClapHost host(kPath);
    auto p = host.create();
    p.set_param(kGain, -7.5);
    p.set_param(kMode, 2.0);
    p.set_param(kDelay, 33.0);
    p.set_param(kFreq, std::log2(440.0f));
    p.flush();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk);

    auto q = host.create();
    q.flush();
    // One byte per read; the load must ask the host for exactly one rescan of values.
    ASSERT_TRUE(q.load(*chunk, {.max_per_call = 1}));
    EXPECT_EQ(q.record().rescans, std::vector<std::uint32_t>{CLAP_PARAM_RESCAN_VALUES});
    for (const auto& info : p.params()) EXPECT_EQ(q.value(info.id), p.value(info.id)) << info.name;
    // The loaded values go to the host with the next flush or block, and their hooks run.
    q.flush();
    // After the load the next flush reports one value event for every parameter.
    EXPECT_EQ(q.output_param_values().size(), p.param_count());
    const auto again = q.save();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *chunk);
}

TEST(ClapLibrary, MalformedOrForeignChunksChangeNothing) {
    ClapHost host(kPath);
    auto p = host.create();
    p.set_param(kGain, 4.0);
    p.flush();
    const std::vector<std::uint8_t> good = default_chunk();
    auto expect_untouched = [&](const char* what) {
        EXPECT_EQ(p.value(kGain), 4.0) << what;
        EXPECT_TRUE(p.record().rescans.empty()) << what;
    };
    // Cut anywhere before the program's end byte.
    for (std::size_t n = 0; n + 1 < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(p.load(cut)) << n;
        expect_untouched("cut");
    }
    auto foreign = good;
    foreign[4] = 0x02;  // another plug-in's chunk_id
    EXPECT_FALSE(p.load(foreign));
    expect_untouched("foreign");
    auto magic = good;
    // A changed first byte breaks the magic.
    magic[0] = 0x63;
    EXPECT_FALSE(p.load(magic));
    expect_untouched("magic");
    auto kind = good;
    kind[18] = 0x87;  // a value kind that does not exist
    EXPECT_FALSE(p.load(kind));
    expect_untouched("kind");
    // The stream fails after 20 bytes, partway into the program.
    EXPECT_FALSE(p.load(good, {.fail_after = 20}));
    expect_untouched("failing stream");
    // The whole chunk but its final end byte loads: nothing after the program is read.
    const std::vector<std::uint8_t> tail_cut(good.begin(), good.end() - 1);
    EXPECT_TRUE(p.load(tail_cut));
    // The gain of 0 from the chunk replaced 4, so the values were applied.
    EXPECT_EQ(p.value(kGain), 0.0);
}

TEST(ClapLibrary, AChunkWithoutProgramsLoadsAsNothing) {
    ClapHost host(kPath);
    auto p = host.create();
    p.set_param_now(kGain, 4.0);
    // The same twelve header bytes as default_chunk followed by one zero byte, with no program.
    const std::vector<std::uint8_t> empty = {0x62, 0x60, 0x43, 0x2A, 0xFF, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0};
    EXPECT_TRUE(p.load(empty));
    EXPECT_EQ(p.value(kGain), 4.0);
    EXPECT_TRUE(p.record().rescans.empty());  // nothing to read again
}

}  // namespace
