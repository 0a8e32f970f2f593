// Every built deliverable through the CLAP entry: the descriptor names it, and every value
// text it shows (with its unit, as hosts display it) reads back to the same text.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Deliverables, ClapDeliverable, ::testing::ValuesIn(deliverables()),
                         [](const auto& info) { return info.param; });

}  // namespace
