// FilterLfo: the dual filter's modulation oscillator. Once per output sample it yields a
// pair of values in [0, 1] (left, right); five waves, free running from 0.02 to 20 Hz or
// synced to the host tempo in one of 27 note values.
#pragma once

#include <array>
#include <cstdint>

#include "hux/dsp/oscillators.h"
#include "hux/dsp/stereo.h"

namespace ModFilter {

// Two lanes, left then right.
using Pair = hux::StereoPair<double>;

enum LfoWave : std::uint32_t { kTriangle = 0, kSine = 1, kSquare = 2, kRampUp = 3, kRampDown = 4 };

// Cycles per beat (quarter note) of "LFO Sync" item s >= 1: 2^(3 - ((s - 1) mod 9)), times
// 1.5 for the triplet items 10..18 and times 2/3 for the dotted items 19..27.
double sync_cycles_per_beat(std::int32_t s);

// Phase in [0, 1) of a phase in cycles: the floored remainder, so a negative position
// (pre-roll, a wrapped sample counter) lands inside the cycle as well.
double wrap_phase(double cycles);

struct FilterLfo {
    hux::TriangleLfo triangle;            // phase in [0, 2); increment follows `increment`
    hux::QuadratureOscillator sine{0.5};  // starts at (0, 0.5)
    Pair square_phase{0.0, 0.0};          // [0, 1)
    Pair ramp_phase{0.0, 0.0};            // [0, 1), shared by both ramps
    Pair slew{0.0, 0.0};                  // smoothed square and ramp output
    double slew_k = 0.0;
    std::uint32_t wave = kTriangle;
    bool stereo = false;        // right lane in opposite phase
    double free_rate = 0.0;     // cycles per sample, places a free-running phase after reset
    double beat_rate = 0.0;     // cycles per beat, for the tempo sync
    double phase_offset = 0.0;  // "LFO Phase" in cycles
    Pair increment{0.0, 0.0};   // cycles per sample of the triangle, square and ramps
    bool synced = false;        // "LFO Sync" is not "Off"
    // Last valid host tempo in BPM; 120 until a host reports one, so a synced rate is
    // always in cycles per sample even in a host without tempo.
    double tempo = 120.0;

    // s: "LFO Sync" item; rate_hz: free-running rate; fs: base sample rate.
    void set_rate(std::int32_t s, double rate_hz, double fs);
    // Synced rate from a host tempo (BPM) at base rate fs.
    void set_tempo(double bpm, double fs);
    void set_slew(double fs);
    // Places every wave's phase at p cycles.
    void set_phase(double p);
    // Restores the sine's radius to 0.5 (only while the wave is the sine).
    void renormalise();
    // The current wave's value for this sample (after the stereo rule); advances its phase.
    Pair next();
    // The values of the next n samples, as n calls of next give them (the wave chosen once).
    void fill(Pair* values, std::uint32_t n);

private:
    void set_increment(double inc);
    // The value of wave W before the stereo rule; advances W's phase.
    template <std::uint32_t W>
    Pair value();
};

}  // namespace ModFilter
