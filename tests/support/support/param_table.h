// Table-driven checks of what a host sees of a built deliverable: its identity, its ports and
// its parameter table (ids in display order, names, units, ranges, defaults, stepping, the
// text of the default). The CLAP part is there when the test links the CLAP test host, the
// VST3 part when it links the VST3 test host.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#if __has_include("clap_host.h")
#include <clap/clap.h>

#include "clap_host.h"

namespace test_support {

inline constexpr std::uint32_t kClapList = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED;
inline constexpr std::uint32_t kClapContinuous = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;
inline constexpr std::uint32_t kClapSteppedModulatable =
    CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_MODULATABLE;

// How a row gives its range and default.
enum class Scale : bool {
    Internal,  // as the host reads them
    Log2,      // plain values; the host reads log2 of each in single precision
};

// One parameter as a CLAP host lists it.
struct ClapParamRow {
    std::uint32_t id;
    const char* name;
    double min, max, default_value;
    std::uint32_t flags;
    const char* default_text;  // text of the default value (number, blank, unit)
    Scale scale = Scale::Internal;

    double internal(double v) const {
        return scale == Scale::Log2 ? static_cast<double>(log2f(static_cast<float>(v))) : v;
    }
};

// How expect_clap_params compares ranges and defaults.
enum class Match : bool {
    Float,  // equal in single precision, within 4 ulps
    Exact,  // the very doubles the host reads
};

inline void expect_same_value(double got, double want, Match match) {
    if (match == Match::Exact) {
        EXPECT_EQ(got, want);
    } else {
        EXPECT_FLOAT_EQ(got, want);
    }
}

// The parameter table in display order: count, then per row id, name, empty module, flags,
// range, default (listed and current), and the text of the default.
inline void expect_clap_params(const hux_test::ClapPlugin& p, const std::vector<ClapParamRow>& rows,
                               Match match = Match::Float) {
    ASSERT_EQ(p.param_count(), rows.size());
    for (std::uint32_t index = 0; index < rows.size(); ++index) {
        const ClapParamRow& row = rows[index];
        SCOPED_TRACE(row.name);
        const clap_param_info_t info = p.param_info(index);
        EXPECT_EQ(info.id, row.id);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.flags, row.flags);
        expect_same_value(info.min_value, row.internal(row.min), match);
        expect_same_value(info.max_value, row.internal(row.max), match);
        expect_same_value(info.default_value, row.internal(row.default_value), match);
        expect_same_value(p.value(row.id), row.internal(row.default_value), match);
        EXPECT_EQ(p.text(row.id, p.value(row.id)), std::string(row.default_text));
        EXPECT_EQ(p.text(row.id, row.internal(row.default_value)), std::string(row.default_text));
    }
}

// The descriptor: id, name, version (unless null) and the features of a stereo effect.
inline void expect_clap_descriptor(const hux_test::ClapHost& host, const char* id, const char* name,
                                   const char* version = nullptr) {
    const clap_plugin_descriptor_t& d = host.descriptor();
    EXPECT_STREQ(d.id, id);
    EXPECT_STREQ(d.name, name);
    if (version) {
        EXPECT_STREQ(d.version, version);
    }
    std::vector<std::string> features;
    for (const char* const* f = d.features; f && *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo"}));
}

// One stereo port each way, no latency, no gain-reduction meter (of an activated plug-in).
inline void expect_clap_stereo_effect_ports(const hux_test::ClapPlugin& p) {
    EXPECT_EQ(p.port_count(true), 1u);
    EXPECT_EQ(p.port_count(false), 1u);
    const auto port = p.port(0, false);
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->channel_count, 2u);
    EXPECT_EQ(p.latency(), 0u);
    EXPECT_FALSE(p.gain_adjustment().has_value());
}

}  // namespace test_support
#endif

#if __has_include("vst3_host.h")
#include "vst3_host.h"

namespace test_support {

// kCanAutomate, and kIsList with it.
inline constexpr Steinberg::int32 kVst3Automate = Steinberg::Vst::ParameterInfo::kCanAutomate;
inline constexpr Steinberg::int32 kVst3List =
    Steinberg::Vst::ParameterInfo::kCanAutomate | Steinberg::Vst::ParameterInfo::kIsList;

// One parameter as a VST3 host lists it.
struct Vst3ParamRow {
    std::uint32_t id;
    const char* title;
    const char* units;  // UTF-8 as the host reads it
    Steinberg::int32 step_count;
    Steinberg::int32 flags;
};

// The parameter records in display order: count, then per row id, title, units, steps, flags.
inline void expect_vst3_params(vst3host::Instance& fx, const std::vector<Vst3ParamRow>& rows) {
    const std::vector<Steinberg::Vst::ParameterInfo> params = fx.parameters();
    ASSERT_EQ(params.size(), rows.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Vst3ParamRow& r = rows[i];
        SCOPED_TRACE(r.title);
        EXPECT_EQ(params[i].id, r.id);
        EXPECT_EQ(vst3host::to_utf8(params[i].title), r.title);
        EXPECT_EQ(vst3host::to_utf8(params[i].units), r.units);
        EXPECT_EQ(params[i].stepCount, r.step_count);
        EXPECT_EQ(params[i].flags, r.flags);
    }
}

// The class: name, the 16 bytes of its id, and category and subcategories unless null.
inline void expect_vst3_class(vst3host::Module& module, const char* name, const std::vector<std::uint8_t>& class_id,
                              const char* category = nullptr, const char* sub_categories = nullptr) {
    const Steinberg::PClassInfo2 info = module.class_info2();
    EXPECT_STREQ(info.name, name);
    if (category) {
        EXPECT_STREQ(info.category, category);
    }
    if (sub_categories) {
        EXPECT_STREQ(info.subCategories, sub_categories);
    }
    EXPECT_EQ(module.class_id(), class_id);
}

}  // namespace test_support
#endif
