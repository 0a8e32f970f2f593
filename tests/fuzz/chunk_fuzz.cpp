// Fuzzes the state chunk reader. Any bytes either parse into programs or raise the format
// error; every program that parses applies to an effect with one parameter of each kind,
// leaves every value inside its range, and writes back into a chunk that reads the same.
// The reader expects the chunk id that the input carries (so saved chunks of any plug-in
// are good seeds); with any other id it must refuse the header.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hux/chunk.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace {

class NullHost final : public hux::IHost {
public:
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

const char* const kItems[] = {"A", "B", "C"};

class Effect final : public hux::EffectBase {
public:
    explicit Effect(hux::IHost& host) : hux::EffectBase(host) {
        param_list = {&linear, &percent, &log, &items, &toggle, &count, &wide_id};
    }
    hux::ParameterLinear linear{0, "Linear", "dB", -24.0f, 6.0f, 0.0f, 1};
    hux::ParameterPercent percent{1, "Percent", 50.0f};
    hux::ParameterLog log{2, "Log", "Hz", 20.0f, 20000.0f, 1000.0f, 1};
    hux::ParameterEnum items{3, "Items", kItems, 1.0f};
    hux::ParameterSwitch toggle{4, "Toggle", 0.0f};
    hux::ParameterInt count{5, "Count", "", -3.0f, 200.0f, 7.0f};
    hux::ParameterLinear wide_id{300, "Wide", "", 0.0f, 1.0f, 0.5f, 2};
};

class Bytes final : public hux::InputStream {
public:
    Bytes(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool read(void* buffer, std::size_t size) override {
        if (size > n_) return false;
        if (size) std::memcpy(buffer, p_, size);
        p_ += size;
        n_ -= size;
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

class Sink final : public hux::OutputStream {
public:
    std::vector<std::uint8_t> bytes;
    void write(const void* buffer, std::size_t size) override {
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), b, b + size);
    }
};

bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static NullHost host;
    static Effect effect(host);
    std::uint64_t kChunkId = 0xB493FA7F;
    if (size >= 12) std::memcpy(&kChunkId, data + 4, 8);
    {
        Bytes in(data, size);
        bool refused = false;
        try {
            hux::chunk::Parser parser(in, kChunkId ^ 0x100);
        } catch (const hux::chunk::FormatError&) {
            refused = true;
        }
        check(refused);
    }
    Bytes in(data, size);
    try {
        hux::chunk::Parser parser(in, kChunkId);
        for (int i = 0; i < 16; ++i) {
            hux::Program program;
            if (!parser.parse_next_program(program)) break;

            effect.apply_program(program);
            for (const hux::Parameter* p : effect.param_list) check(p->value >= p->min && p->value <= p->max);

            // The program written back reads the same.
            Sink out;
            {
                hux::chunk::Builder builder(out, kChunkId);
                builder.build_program(program);
            }
            Bytes again(out.bytes.data(), out.bytes.size());
            hux::chunk::Parser reparser(again, kChunkId);
            hux::Program copy;
            check(reparser.parse_next_program(copy));
            check(copy.number == program.number && copy.name == program.name && copy.data == program.data);
            check(copy.values.size() == program.values.size());
            for (const auto& [id, value] : program.values) {
                auto it = copy.values.find(id);
                check(it != copy.values.end() && same_value(it->second, value));
            }
            hux::Program none;
            check(!reparser.parse_next_program(none));
        }
    } catch (const hux::chunk::FormatError&) {
    }
    return 0;
}
