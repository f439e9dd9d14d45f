#pragma once

#include "AlgoCommon.h"

namespace bryndle
{
// Granular sampler: records the input into a ten-second stereo buffer and plays
// it back as a cloud of up to 32 sin²-enveloped grains, started on a steady clock
// around a chosen position, at a chosen pitch and a random stereo position.
struct Glut
{
    static constexpr int kNumGrains = 32;

    struct Grain
    {
        bool active = false;
        double position = 0.0; // fractional read position, 0 <= position < length
        double rate = 1.0;     // read increment per output sample
        int age = 0;           // samples played
        int length = 0;        // duration in samples, at least 8
        float pan = 0.5f;      // stereo position 0..1
        // cos and sin of the pan angle, fixed for the grain's life, so the
        // sample loop does not evaluate them again on every sample.
        PanGains gains = PanGains::fromPan (0.5f);
        // sin of pi * age / length, rotated on by one age per sample, so the
        // sin² window costs no library call per grain and sample.
        SineRotor window;
    };

    struct Params
    {
        bool on = true;
        bool frozen = false;
        float mix = 0.5f;
        float pos = 0.5f;       // grain centre, fraction of the buffer
        float size = 100.0f;    // grain duration, ms
        float density = 10.0f;  // grains per second
        float pitch = 0.0f;     // semitones
        float jitter = 0.0f;    // spread of the start around the centre
        float width = 0.5f;
    };

    VisState vis;
    double sampleRate = 44100.0;
    StereoBuffer buffer;
    int writePos = 0;
    int length = 0;
    Grain grains[kNumGrains];
    double clock = 0.0; // samples until the next grain start
    juce::Random random;
    Params params;

    void prepare (double rate);
    void clear() noexcept;
    void setup (const SlotInput& in) noexcept;
    bool ready (int numChannels) const noexcept { return numChannels > 0 && length > 0; }
    float process (float* ch0, float* ch1, int numSamples) noexcept;

private:
    // Samples handled per pass of the block loop: the grains run one after
    // another over a pass, summing into these, which keeps each grain's state in
    // registers for the whole pass instead of reloading it for every sample.
    static constexpr int kPass = 256;
    float wetL[kPass] {}, wetR[kPass] {};
    // What the pass's recording overwrote, for a grain that reads a slot before
    // the sample that writes it.
    float oldL[kPass] {}, oldR[kPass] {};
    // Grain starts of the pass, in time order.
    struct Start
    {
        int slot, at;
    };
    // Starts come at least 8 samples apart, so a pass holds at most kPass / 8 + 1.
    static constexpr int kMaxStarts = kPass / 8 + 2;
    Start starts[kMaxStarts];
    Grain startState[kMaxStarts];
    int numStarts = 0;
    int freeFrom[kNumGrains] {}; // first sample of the pass at which a slot is free

    void startGrains (int at, double centre, double span, double rate, int grainLength, double interval) noexcept;
    float processPass (float* ch0, float* ch1, int numSamples, double centre, double span, double rate, int grainLength, double interval, float levelSum) noexcept;
    template <bool Overlap>
    void playGrain (Grain& g, int from, int to, int w0, int numWritten) noexcept;
};
} // namespace bryndle
