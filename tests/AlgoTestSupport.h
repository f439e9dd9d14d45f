#pragma once

#include "AlgoCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// What the algorithm tests share: the slot input the frame hands over, a stereo
// block, the frame's calls for one block, and the signals and recordings the
// tests feed in. The templates take any algorithm struct of the bank that has
// the members they use.
namespace algotest
{
// Whether an algorithm state draws random numbers (owns a `random` generator).
template <typename Algo, typename = void>
struct DrawsRandom : std::false_type
{
};

template <typename Algo>
struct DrawsRandom<Algo, std::void_t<decltype (std::declval<Algo&>().random.setSeed (juce::int64 {}))>> : std::true_type
{
};

// The test-only seam into an algorithm's randomness: seeds its generator, if it
// has one, so that its draws repeat. Nothing in the product changes.
template <typename Algo>
void seedRandom (Algo& algo, juce::int64 seed)
{
    if constexpr (DrawsRandom<Algo>::value)
        algo.random.setSeed (seed);
}

// The slot input with the block values p0, p1, ... in order (the rest 0), the
// width and the mix; the slot is on and not frozen.
inline bryndle::SlotInput input (std::initializer_list<float> values, float width, float mix = 1.0f)
{
    bryndle::SlotInput in;
    if (values.size() > std::size (in.values))
        throw std::invalid_argument ("more block values than a slot has");
    std::copy (values.begin(), values.end(), in.values);
    in.width = width;
    in.mix = mix;
    return in;
}

// Two channels of n samples.
struct StereoBlock
{
    std::vector<float> l, r;

    explicit StereoBlock (int n, float value = 0.0f) : StereoBlock (n, value, value) {}
    StereoBlock (int n, float left, float right) : l ((size_t) n, left), r ((size_t) n, right) {}
    StereoBlock (std::vector<float> left, std::vector<float> right) : l (std::move (left)), r (std::move (right)) {}

    int size() const { return (int) l.size(); }
};

// offset + step * i for i = 0 .. n-1.
inline std::vector<float> ramp (int n, float step, float offset = 0.0f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = offset + step * (float) i;
    return v;
}

// amplitude * sin (step * (first + i)) for i = 0 .. n-1; first lets a long
// signal go on from block to block.
inline std::vector<float> sine (int n, float step, float amplitude = 1.0f, int first = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * std::sin (step * (float) (first + i));
    return v;
}

// Seeded noise in [-0.5, 0.5), one draw a sample.
inline std::vector<float> monoNoise (int n, juce::int64 seed)
{
    juce::Random rng (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = rng.nextFloat() - 0.5f;
    return v;
}

// Seeded noise in [-0.5, 0.5) on both sides, drawn left then right for each sample.
inline StereoBlock noise (int n, juce::int64 seed)
{
    juce::Random rng (seed);
    StereoBlock b (n);
    for (int i = 0; i < n; ++i)
    {
        b.l[(size_t) i] = rng.nextFloat() - 0.5f;
        b.r[(size_t) i] = rng.nextFloat() - 0.5f;
    }
    return b;
}

// A single sample of the given value on both sides at the start, silence after.
inline StereoBlock impulse (int n, float value = 1.0f)
{
    StereoBlock b (n);
    b.l[0] = b.r[0] = value;
    return b;
}

// Every sample of a framework buffer, channel after channel.
inline std::vector<float> samplesOf (const juce::AudioBuffer<float>& buf)
{
    std::vector<float> out;
    for (int c = 0; c < buf.getNumChannels(); ++c)
        out.insert (out.end(), buf.getReadPointer (c), buf.getReadPointer (c) + buf.getNumSamples());
    return out;
}

// The samples behind a recording.
inline const juce::AudioBuffer<float>& samplesHeldBy (const bryndle::StereoBuffer& buffer) { return buffer.data; }

// Whether an algorithm's recording is two channels of exactly `length` samples
// and its length and display block say so too.
template <typename Algo>
::testing::AssertionResult recordsLength (const Algo& algo, int length)
{
    const auto& samples = samplesHeldBy (algo.buffer);
    const int shown = algo.vis.bufLen.load();
    if (algo.length == length && samples.getNumChannels() == 2 && samples.getNumSamples() == length && shown == length)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "length " << algo.length << ", buffer " << samples.getNumChannels()
                                         << " x " << samples.getNumSamples() << ", display " << shown
                                         << "; expected 2 x " << length;
}

// Sets the algorithm up with the input switched off and frozen; succeeds when
// its block parameters took both switches over.
template <typename Algo>
::testing::AssertionResult setupTakesOffAndFrozen (Algo& algo, bryndle::SlotInput in)
{
    in.on = false;
    in.frozen = true;
    algo.setup (in);
    if (! algo.params.on && algo.params.frozen)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "on " << algo.params.on << ", frozen " << algo.params.frozen;
}

// Writes value (channel, index) into the whole of both channels of a recording,
// so that what an algorithm plays tells where it read.
template <typename Fn>
void fillRecording (bryndle::StereoBuffer& buffer, Fn&& value)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.length; ++i)
            buffer.channel (c)[i] = value (c, i);
}

// Fills the recording with value (channel, index) and sets the algorithm up
// frozen with the given input, so that it plays only what the test put there.
template <typename Algo, typename Fn>
void holdRecording (Algo& algo, bryndle::SlotInput in, Fn&& value)
{
    fillRecording (algo.buffer, value);
    in.frozen = true;
    algo.setup (in);
}

// The block processed in place as one stereo block, with no setup; returns the level sum.
template <typename Algo>
float process (Algo& algo, StereoBlock& block)
{
    return algo.process (block.l.data(), block.r.data(), block.size());
}

// The block processed in place in pieces of at most blockSize samples, with no
// setup; returns the summed level.
template <typename Algo>
float processInBlocks (Algo& algo, StereoBlock& block, int blockSize)
{
    float sum = 0.0f;
    for (int start = 0; start < block.size(); start += blockSize)
    {
        const int n = std::min (blockSize, block.size() - start);
        sum += algo.process (block.l.data() + start, block.r.data() + start, n);
    }
    return sum;
}

// n samples of a constant stereo input in blocks of 512, with no setup; returns the summed level.
template <typename Algo>
float runConstant (Algo& algo, int n, float l = 0.0f, float r = 0.0f)
{
    StereoBlock b (n, l, r);
    return processInBlocks (algo, b, 512);
}

// One stereo block through the frame's calls in their order: setup, the ready
// check, process and the level update. Returns the level sum (0 when not ready).
template <typename Algo>
float runBlock (Algo& algo, const bryndle::SlotInput& in, StereoBlock& block)
{
    algo.setup (in);
    if (! algo.ready (2))
        return 0.0f;
    const float sum = process (algo, block);
    algo.vis.updateLevel (sum, block.size());
    return sum;
}

// n samples of a constant input through the frame's calls; returns the left channel.
template <typename Algo>
std::vector<float> runLeft (Algo& algo, const bryndle::SlotInput& in, int n, float value = 0.0f)
{
    StereoBlock b (n, value);
    runBlock (algo, in, b);
    return b.l;
}

// The same signal as a one-channel block through one instance and as a stereo
// block with equal sides through another, with no setup.
struct MonoAndStereo
{
    std::vector<float> mono;
    StereoBlock stereo;
    float monoSum = 0.0f, stereoSum = 0.0f;
};

template <typename Algo>
MonoAndStereo processMonoAndStereo (Algo& mono, Algo& stereo, const std::vector<float>& signal)
{
    MonoAndStereo out { signal, StereoBlock (signal, signal) };
    out.monoSum = mono.process (out.mono.data(), nullptr, (int) out.mono.size());
    out.stereoSum = process (stereo, out.stereo);
    return out;
}

// Two instances made alike for that comparison: prepared at the same rate and
// set up with the same input.
template <typename Algo>
struct MonoAndStereoPair
{
    Algo mono, stereo;

    MonoAndStereoPair (double rate, const bryndle::SlotInput& in)
    {
        for (auto* algo : { &mono, &stereo })
        {
            algo->prepare (rate);
            algo->setup (in);
        }
    }

    // For algorithms that draw: the same seed for both generators.
    void seed (juce::int64 s)
    {
        seedRandom (mono, s);
        seedRandom (stereo, s);
    }

    MonoAndStereo process (const std::vector<float>& signal) { return processMonoAndStereo (mono, stereo, signal); }
};
} // namespace algotest
