// Every built deliverable through the CLAP entry: the descriptor names it, every value text it
// shows (with its unit, as hosts display it) is UTF-8 and reads back to the same text, the
// defaults it reports
// are the values it starts with, a saved state loads back unchanged, and its first activation
// reports its latency without asking for a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/deliverables.h"

namespace {

// Strict UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing beyond
// U+10FFFF, no sequence cut short.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0, least = 0;
        if (b < 0x80)
            length = 1, cp = b;
        else if ((b & 0xE0) == 0xC0)
            length = 2, cp = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0)
            length = 3, cp = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0)
            length = 4, cp = b & 0x07, least = 0x10000;
        else
            return false;
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// The same text as single Latin-1 bytes, as hosts that took the bytes as they came stored it.
std::string latin1_of(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

class ClapDeliverable : public ::testing::TestWithParam<std::string> {};

// CLAP texts are UTF-8: every value text at the ends, the default and points between is valid
// UTF-8 and reads back to a value shown with the same text; the Latin-1 bytes of older hosts
// read back to the same value; a buffer too short for the text never ends in a cut sequence.
// The names the host shows (descriptor, parameters, ports) are UTF-8 as well.
TEST_P(ClapDeliverable, TextsAreUtf8AndReadBack) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    const clap_plugin_descriptor_t& d = host.descriptor();
    for (const char* text : {d.id, d.name, d.vendor, d.url, d.manual_url, d.support_url, d.version, d.description})
        EXPECT_TRUE(text && valid_utf8(text)) << (text ? text : "(null)");
    hux_test::ClapPlugin plugin = host.create();
    for (bool is_input : {true, false})
        for (std::uint32_t i = 0; i < plugin.port_count(is_input); ++i) {
            const auto port = plugin.port(i, is_input);
            ASSERT_TRUE(port.has_value());
            EXPECT_TRUE(valid_utf8(port->name)) << port->name;
        }
    for (const clap_param_info_t& info : plugin.params()) {
        SCOPED_TRACE(info.name);
        EXPECT_TRUE(valid_utf8(info.name));
        EXPECT_TRUE(valid_utf8(info.module));
        std::vector<double> values = {info.min_value, info.max_value, info.default_value};
        for (double t : {0.1, 0.25, 0.5, 0.7, 0.9}) {
            const double v = info.min_value + t * (info.max_value - info.min_value);
            values.push_back((info.flags & CLAP_PARAM_IS_STEPPED) ? std::round(v) : v);
        }
        for (double v : values) {
            const std::optional<std::string> shown = plugin.text(info.id, v);
            ASSERT_TRUE(shown.has_value()) << v;
            EXPECT_TRUE(valid_utf8(*shown)) << '"' << *shown << "\" of " << v;
            const std::optional<double> back = plugin.parse(info.id, *shown);
            ASSERT_TRUE(back.has_value()) << '"' << *shown << '"';
            EXPECT_EQ(plugin.text(info.id, *back), shown) << '"' << *shown << '"';
            const std::string old = latin1_of(*shown);
            if (old != *shown) {
                EXPECT_EQ(plugin.parse(info.id, old), back) << '"' << old << '"';
            }
            for (std::uint32_t capacity = 1; capacity <= shown->size() + 1; ++capacity) {
                const std::optional<std::string> cut = plugin.text(info.id, v, capacity);
                ASSERT_TRUE(cut.has_value()) << capacity;
                EXPECT_TRUE(valid_utf8(*cut)) << capacity;
                EXPECT_EQ(shown->compare(0, cut->size(), *cut), 0) << capacity;
                EXPECT_GE(cut->size() + 1, std::min<std::size_t>(capacity - 1, shown->size())) << capacity;
            }
        }
    }
}

TEST_P(ClapDeliverable, ShownTextsReadBack) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    EXPECT_EQ(std::string(host.descriptor().name), GetParam());
    hux_test::ClapPlugin plugin = host.create();
    for (const clap_param_info_t& info : plugin.params()) {
        SCOPED_TRACE(info.name);
        const double mid = 0.5 * (info.min_value + info.max_value);
        for (double v : {info.min_value, info.default_value, mid, info.max_value}) {
            const std::optional<std::string> shown = plugin.text(info.id, v);
            ASSERT_TRUE(shown.has_value()) << v;
            const std::optional<double> back = plugin.parse(info.id, *shown);
            ASSERT_TRUE(back.has_value()) << '"' << *shown << '"';
            EXPECT_EQ(plugin.text(info.id, *back), shown) << '"' << *shown << '"';
        }
    }
}

// Hosts reset a parameter to its reported default and compare it with the value after init.
TEST_P(ClapDeliverable, DefaultsAreTheStartingValues) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    hux_test::ClapPlugin plugin = host.create();
    for (const clap_param_info_t& info : plugin.params()) {
        EXPECT_EQ(info.default_value, plugin.value(info.id)) << info.name;
        EXPECT_GE(info.default_value, info.min_value) << info.name;
        EXPECT_LE(info.default_value, info.max_value) << info.name;
    }
}

TEST_P(ClapDeliverable, SavedStateLoadsBackUnchanged) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    hux_test::ClapPlugin plugin = host.create();
    for (const clap_param_info_t& info : plugin.params()) {
        double v = info.min_value + 0.3 * (info.max_value - info.min_value);
        if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
        plugin.set_param(info.id, v);
    }
    plugin.flush();
    const auto chunk = plugin.save();
    ASSERT_TRUE(chunk);
    hux_test::ClapPlugin other = host.create();
    ASSERT_TRUE(other.load(*chunk));
    for (const clap_param_info_t& info : plugin.params())
        EXPECT_EQ(other.value(info.id), plugin.value(info.id)) << info.name;
    EXPECT_EQ(other.save(), chunk);
}

// The first activation tells the host the latency itself; a restart request on top of it would
// make the host deactivate and activate again for nothing.
TEST_P(ClapDeliverable, ActivationReportsLatencyWithoutARestart) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    hux_test::ClapPlugin plugin = host.create();
    for (double rate : {44100.0, 96000.0}) {
        ASSERT_TRUE(plugin.activate(rate));
        plugin.render(hux_test::Stereo(256));
        plugin.deactivate();
    }
    EXPECT_EQ(plugin.record().restart_requests, 0);
    EXPECT_TRUE(plugin.record().errors.empty());
}

// The metering extension comes only with the effects that read a gain reduction, and only the
// splitter has more than one output port.
TEST_P(ClapDeliverable, ExtensionsAndPortCounts) {
    hux_test::ClapHost host(hux_test::clap_path(GetParam()));
    hux_test::ClapPlugin plugin = host.create();
    for (const char* id : {"clap.audio-ports", "clap.latency", "clap.params", "clap.state"})
        EXPECT_NE(plugin.extension(id), nullptr) << id;
    const bool meters = GetParam() == "qhComp" || GetParam() == "qhLimiter";
    EXPECT_EQ(plugin.extension("clap.gain-adjustment-metering/0") != nullptr, meters);
    EXPECT_EQ(plugin.port_count(true), 1u);
    EXPECT_EQ(plugin.port_count(false), GetParam() == "qhFreqSplitter" ? 3u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ClapDeliverable, ::testing::ValuesIn(deliverables()),
                         [](const auto& info) { return info.param; });

}  // namespace
