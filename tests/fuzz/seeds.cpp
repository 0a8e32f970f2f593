// Writes the seed corpus of the fuzz targets into a folder: state chunks saved by one
// effect (HUX_FUZZ_EFFECT) at its defaults and at random settings, and variants that reach
// the other paths of the reader: an older program number, the older header with its common
// program number, every value kind, a blob, wide ids, repeated ids and a second program.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include HUX_FUZZ_EFFECT_HEADER
#include "clap_host.h"
#include "hux/clap/plugin.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

template <typename V>
void put(Bytes& b, V v) {
    std::uint8_t raw[sizeof(V)];
    std::memcpy(raw, &v, sizeof(V));
    b.insert(b.end(), raw, raw + sizeof(V));
}

void write(const std::string& dir, int n, const Bytes& b) {
    std::ofstream f(dir + "/seed_" + std::to_string(n), std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;

    hux_test::ClapHost host(&hux::clap::Entry<HUX_FUZZ_EFFECT>::entry);
    auto plugin = host.create();
    const Bytes real = *plugin.save();
    write(dir, n++, real);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 4; ++k) {
        for (const auto& p : plugin.params()) {
            double v = p.min_value + unit(rng) * (p.max_value - p.min_value);
            if (p.flags & CLAP_PARAM_IS_STEPPED) v = static_cast<double>(static_cast<long>(v + 0.5));
            plugin.set_param(p.id, v);
        }
        plugin.flush();
        write(dir, n++, *plugin.save());
    }

    const Bytes header(real.begin(), real.begin() + 12);
    // The first program numbered 0 (older settings, converted when loaded).
    Bytes older = real;
    std::memset(older.data() + 13, 0, 4);
    write(dir, n++, older);

    // The older header: magic ...61, the chunk id, one number for every program; programs
    // without their own number.
    Bytes legacy;
    put<std::uint32_t>(legacy, 0x2A436061);
    legacy.insert(legacy.end(), real.begin() + 4, real.begin() + 12);
    put<std::uint32_t>(legacy, 0);
    legacy.push_back(3);
    legacy.insert(legacy.end(), real.begin() + 17, real.end());
    write(dir, n++, legacy);

    // Every value kind, a four-byte id, a repeated id, a blob, then a second program.
    Bytes kinds = header;
    kinds.push_back(3);
    put<std::uint32_t>(kinds, 1);
    const char name[] = "Seed";
    kinds.insert(kinds.end(), name, name + sizeof(name));
    kinds.push_back(0x81), kinds.push_back(0), put<double>(kinds, 0.1);
    kinds.push_back(0x88), kinds.push_back(1), kinds.push_back(0x80);
    kinds.push_back(0x90), kinds.push_back(2), put<std::int32_t>(kinds, 100000);
    kinds.push_back(0x94), kinds.push_back(3), put<float>(kinds, 4.5f);
    kinds.push_back(0x14), put<std::uint32_t>(kinds, 9), put<float>(kinds, 1.0f);
    kinds.push_back(0x88), kinds.push_back(1), kinds.push_back(0x7F);
    kinds.push_back(5), put<std::uint32_t>(kinds, 3), kinds.push_back(1), kinds.push_back(2), kinds.push_back(3);
    kinds.push_back(0);
    kinds.push_back(3);
    put<std::uint32_t>(kinds, 1);
    kinds.push_back(0);
    kinds.push_back(0x88), kinds.push_back(6), kinds.push_back(50);
    kinds.push_back(0);
    kinds.push_back(0);
    write(dir, n++, kinds);

    // No program at all.
    Bytes empty = header;
    empty.push_back(0);
    write(dir, n++, empty);

    std::printf("%d seeds in %s\n", n, dir.c_str());
    return 0;
}
