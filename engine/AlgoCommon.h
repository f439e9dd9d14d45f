#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "AlgoTable.h"
#include "ScaleQuant.h"

#include <atomic>
#include <cmath>

// What every algorithm state shares: its display block, the values the slot frame
// hands it each block, and the small rules (recording, level, interpolation, pans,
// envelopes, the slot mix) that all eleven algorithms follow.
namespace bryndle
{
constexpr int kWaveBins = 192;
constexpr int kNumHeads = 8;
constexpr float kPi = 3.14159265358979323846f;

// The display block the editor reads while the audio thread writes it. Every field
// is an individual relaxed atomic: neither side ever waits.
struct VisState
{
    VisState();

    std::atomic<float> wave[kWaveBins];
    std::atomic<float> head0 { -1.0f };
    std::atomic<float> heads[kNumHeads];
    std::atomic<float> regionStart { -1.0f };
    std::atomic<float> regionLength { 0.0f };
    std::atomic<int> numSlices { 0 };
    std::atomic<int> activeSlice { -1 };
    std::atomic<float> level { 0.0f };
    std::atomic<int> bufLen { 1 };
    std::atomic<float> binPeak { 0.0f };
    std::atomic<int> curBin { 0 };

    // Preparation: new buffer length, flat waveform, no heads, silent level.
    void prepare (int bufferLength) noexcept;
    // Clear request: only the waveform and the running bin peak.
    void clearWave() noexcept;
    // Display side of the recording rule for index w and display value v.
    void record (int w, float v) noexcept;
    // Level rule after a processed block of n > 0 samples with level sum S.
    void updateLevel (float levelSum, int numSamples) noexcept;
    void setHead (int index, float value) noexcept { heads[index].store (value, std::memory_order_relaxed); }
    void clearHeadsFrom (int first) noexcept;

    float load (const std::atomic<float>& f) const noexcept { return f.load (std::memory_order_relaxed); }

private:
    // Audio-thread cache of the index range [binLo, binHi) that maps to bin
    // cachedBin at buffer length cachedLen, so record() divides only when the
    // write index leaves the bin being filled (192 times per pass, not per sample).
    int cachedLen = 0, cachedBin = -1, binLo = 0, binHi = 0;
};

// The per-block values the slot frame gives an algorithm, before its own clamps.
struct SlotInput
{
    bool on = true;
    bool frozen = false;
    float mix = 1.0f;
    float values[brx::kMaxAlgoParams] {};
    float width = 0.75f;
    int scale = 0;
    int sliceTrigger = -1;
};

// A two-channel recording buffer whose length is set in seconds at preparation.
struct StereoBuffer
{
    juce::AudioBuffer<float> data;
    int length = 0;

    // Allocates only when the size changes; always leaves the buffer zeroed.
    void prepare (double seconds, double sampleRate);
    void clear() noexcept { data.clear(); }
    float* channel (int c) noexcept { return data.getWritePointer (c); }
    const float* channel (int c) const noexcept { return data.getReadPointer (c); }
};

// The recording rule: writes (L, R) at writePos, feeds the display with
// (L + R) / 2, advances writePos and wraps it at the recorded span.
inline void recordStereo (StereoBuffer& buf, VisState& vis, int& writePos, int span, float l, float r) noexcept
{
    buf.data.setSample (0, writePos, l);
    buf.data.setSample (1, writePos, r);
    vis.record (writePos, (l + r) * 0.5f);
    if (++writePos >= span)
        writePos = 0;
}

// Linear interpolation between neighbouring samples i0 and i1 of a channel.
inline float lerpSample (const float* ch, int i0, int i1, float frac) noexcept
{
    return ch[i0] * (1.0f - frac) + ch[i1] * frac;
}

struct StereoSample
{
    float left, right;
};

// Reads two channels of span samples at a fractional position: the index is
// truncated and brought into the span, its neighbour wraps to the start, and the
// two are blended.
inline StereoSample readStereo (const float* ch0, const float* ch1, int span, double pos) noexcept
{
    const int t = (int) pos;
    int i0 = t;
    if (i0 < 0)
        i0 += span;
    if (i0 >= span)
        i0 %= span;
    const int i1 = i0 + 1 >= span ? 0 : i0 + 1;
    // From 0 on the truncation is the floor, which spares the library call.
    const double whole = pos >= 0.0 ? (double) t : std::floor (pos);
    const float frac = (float) (pos - whole);
    return { lerpSample (ch0, i0, i1, frac), lerpSample (ch1, i0, i1, frac) };
}

// The same read over a whole recording.
inline StereoSample readStereo (const StereoBuffer& buf, double pos) noexcept
{
    return readStereo (buf.channel (0), buf.channel (1), buf.length, pos);
}

// Brings a position into 0 <= pos < span by whole spans, however far outside it
// lies: negative positions first, so one that rounds up to span is folded too.
inline double wrapInto (double pos, double span) noexcept
{
    while (pos < 0.0)
        pos += span;
    while (pos >= span)
        pos -= span;
    return pos;
}

// The same with the far end taken first: a tiny negative position can come back
// as span itself, which the shared read folds to the start.
inline double wrapIntoClosed (double pos, double span) noexcept
{
    while (pos >= span)
        pos -= span;
    while (pos < 0.0)
        pos += span;
    return pos;
}

// Moves a read position by one step and wraps it once into 0..span.
inline void advanceWrapped (double& pos, double step, double span) noexcept
{
    pos += step;
    if (pos >= span)
        pos -= span;
    if (pos < 0.0)
        pos += span;
}

// Playback rate of a pitch shift in semitones.
inline double pitchRatio (double semitones) noexcept
{
    return std::pow (2.0, semitones / 12.0);
}

// A random stereo position spread around the centre by the width.
inline float randomPan (juce::Random& random, float width) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (random.nextFloat() - 0.5f) * width + 0.5f);
}

// A random pitch offset within ±variance semitones, snapped to the scale.
inline float randomPitchOffset (juce::Random& random, float variance, int scale) noexcept
{
    const float semitones = (2.0f * random.nextFloat() - 1.0f) * variance;
    return ScaleQuant::quantize (semitones, scale);
}

// Mid/side stereo width: 0 folds both sides to their mean, 1 leaves them as they are.
inline StereoSample applyWidth (float l, float r, float width) noexcept
{
    const float mid = (l + r) * 0.5f;
    const float side = (l - r) * 0.5f * width;
    return { mid + side, mid - side };
}

// sin² envelope over a length, at a given age.
inline float sin2Envelope (int age, int length) noexcept
{
    const float s = std::sin (kPi * (float) age / (float) juce::jmax (1, length));
    return s * s;
}

// tanh through one double-precision exponential, (e - 1) / (e + 1) with e = exp (2x),
// in place of the single-precision library tanh and its slower expm1 path; held at
// +-10, beyond which tanh rounds to +-1 in single precision. Within one unit in the
// last place (1.2e-7) of the library's single-precision tanh, equal to it for 94 %
// of arguments.
inline float fastTanh (float x) noexcept
{
    const double h = x < -10.0f ? -10.0 : (x > 10.0f ? 10.0 : (double) x);
    const double e = std::exp (2.0 * h);
    return (float) ((e - 1.0) / (e + 1.0));
}

// sin and cos of a phase that grows by a fixed step per sample, by rotating the
// pair instead of calling the library each sample. Seed it from the library once
// a block (or a grain): after 10^5 steps in double precision it is within 1e-11
// of the library's values.
struct SineRotor
{
    double s = 0.0, c = 1.0, stepSin = 0.0, stepCos = 1.0;

    void start (double phase, double step) noexcept
    {
        s = std::sin (phase);
        c = std::cos (phase);
        stepSin = std::sin (step);
        stepCos = std::cos (step);
    }

    // Back to phase 0 and on by one step at once.
    void restartOneStepIn() noexcept
    {
        s = stepSin;
        c = stepCos;
    }

    // Moves on by one step.
    void advance() noexcept
    {
        const double ns = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = ns;
    }
};

// Constant-power pan gains for a pan position 0..1.
struct PanGains
{
    float left = 1.0f, right = 0.0f;
    static PanGains fromPan (float pan) noexcept
    {
        const float theta = pan * kPi * 0.5f;
        return { std::cos (theta), std::sin (theta) };
    }
};

// The block values every algorithm takes alike: on, frozen, and the slot mix and
// stereo width, each held to 0..1.
template <typename Params>
void takeCommonParams (Params& params, const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = juce::jlimit (0.0f, 1.0f, in.mix);
    params.width = juce::jlimit (0.0f, 1.0f, in.width);
}

// Preparation of an algorithm that records into one stereo buffer of the given
// duration: rate, buffer, length, write head at the start, display for the length.
template <typename Algo>
void prepareRecording (Algo& algo, double seconds, double rate)
{
    algo.sampleRate = rate;
    algo.buffer.prepare (seconds, rate);
    algo.length = algo.buffer.length;
    algo.writePos = 0;
    algo.vis.prepare (algo.length);
}

// The clear request for such an algorithm: silent buffer, write head at the start,
// flat waveform.
template <typename Algo>
void clearRecording (Algo& algo) noexcept
{
    algo.buffer.clear();
    algo.writePos = 0;
    algo.vis.clearWave();
}

// The slot mix for sample i: channel 0 always, channel 1 only when present.
// With the mix at 0 (the slot off) the input stays untouched, so a non-finite
// wet value can never leak into the output of an idle slot.
inline void writeMixed (float* ch0, float* ch1, int i, float l, float r, float wetL, float wetR, float m) noexcept
{
    if (m == 0.0f)
        return;
    ch0[i] = l * (1.0f - m) + wetL * m;
    if (ch1 != nullptr)
        ch1[i] = r * (1.0f - m) + wetR * m;
}

// The sample loop of the slot frame: reads the pair (R = L for a one-channel
// block), asks wet (l, r, out) for the wet pair, adds it to the level sum and
// mixes it in. When wet returns false the sample produced nothing and passes as
// it came. Returns the level sum.
template <typename Wet>
float runSamples (float* ch0, float* ch1, int numSamples, float mix, Wet&& wet) noexcept
{
    float levelSum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;
        StereoSample out { 0.0f, 0.0f };
        if (! wet (l, r, out))
            continue;
        levelSum += out.left * out.left + out.right * out.right;
        writeMixed (ch0, ch1, i, l, r, out.left, out.right, mix);
    }
    return levelSum;
}

// The loop of the algorithms that record the input into their buffer all the
// time (unless frozen) and play only while on: play (l, r) gives the wet pair.
template <typename Algo, typename Play>
float recordAndPlay (Algo& algo, float* ch0, float* ch1, int numSamples, Play&& play) noexcept
{
    return runSamples (ch0, ch1, numSamples, algo.params.mix, [&] (float l, float r, StereoSample& out) {
        if (! algo.params.frozen)
            recordStereo (algo.buffer, algo.vis, algo.writePos, algo.length, l, r);
        if (! algo.params.on)
            return false; // playback and clocks stand still; the input passes untouched
        out = play (l, r);
        return true;
    });
}
} // namespace bryndle
