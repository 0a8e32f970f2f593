// Every built deliverable through the CLAP entry: the descriptor names it, every value text it
// shows (with its unit, as hosts display it) reads back to the same text, the defaults it reports
// are the values it starts with, a saved state loads back unchanged, and its first activation
// reports its latency without asking for a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "clap_host.h"

namespace {

std::vector<std::string> deliverables() {
    std::vector<std::string> names;
    std::stringstream list(QH_DELIVERABLES);
    std::string name;
    while (std::getline(list, name, ','))
        if (!name.empty()) names.push_back(name);
    return names;
}

class ClapDeliverable : public ::testing::TestWithParam<std::string> {};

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
