// A faulty plug-in upstream may send one NaN or infinite sample. It must not
// leave any algorithm, the dry path included, silent afterwards.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Renders one block of a stereo sine (a different phase per channel), going
// on from where the last block ended; one sample may be replaced.
juce::AudioBuffer<float> renderSine (testhost::Host& host, int& position, int badChannel = -1, float badValue = 0.0f)
{
    juce::AudioBuffer<float> block (2, host.blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, 0.3f * std::sin (0.031f * (float) (position + i) + (float) c));
    if (badChannel >= 0)
        block.setSample (badChannel, 100, badValue);
    position += block.getNumSamples();
    host.render (block);
    return block;
}
} // namespace

TEST (NonFiniteInput, EveryAlgorithmKeepsSoundingAfterOneBadSample)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (int algorithm = 0; algorithm < brx::kNumAlgos; ++algorithm)
    {
        testhost::Host host;
        host.set ("algorithm", (float) algorithm);
        int position = 0;
        // Each round on the same instance, so a value left circulating by an
        // earlier round would show in every later one.
        for (const int badChannel : { 0, 1 })
        for (const float bad : badValues)
        {
            SCOPED_TRACE (juce::String (brx::kAlgos[algorithm].shortName) + " after " + juce::String (bad) + " in channel "
                          + juce::String (badChannel));
            for (int b = 0; b < 8; ++b)
                renderSine (host, position);
            renderSine (host, position, badChannel, bad);
            for (int b = 0; b < 30; ++b)
                renderSine (host, position);

            const auto block = renderSine (host, position);
            for (int c = 0; c < 2; ++c)
            {
                double energy = 0.0;
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const float y = block.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (y)) << "channel " << c << " sample " << i;
                    energy += (double) y * y;
                }
                EXPECT_GT (std::sqrt (energy / block.getNumSamples()), 0.05) << "channel " << c;
            }
        }
    }
}

// Low sample rates: fixed and user-set filter frequencies above Nyquist must not
// turn into unstable designs that leave the output non-finite (and so muted).
TEST (NonFiniteInput, LowSampleRatesKeepSounding)
{
    struct Case
    {
        double rate;
        const char* id;
        float value;
    };
    const Case cases[] = {
        { 16000.0, "mix", 1.0f },     // RPLS's 11 kHz tap low-pass
        { 22050.0, "mix", 1.0f },
        { 32000.0, "lpf", 18000.0f }, // the wet low-pass, on below 19.5 kHz
        { 16000.0, "lpf", 12000.0f },
        { 8000.0, "hpf", 4500.0f },   // the wet high-pass reaches 5 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + c.id + " " + juce::String (c.value));
        testhost::Host host (2, c.rate, 512);
        host.set (c.id, c.value);
        int position = 0;
        for (int b = 0; b < (int) (2.0 * c.rate / 512.0); ++b)
            renderSine (host, position);
        const auto block = renderSine (host, position);
        double energy = 0.0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (block.getSample (0, i))) << i;
            energy += (double) block.getSample (0, i) * block.getSample (0, i);
        }
        EXPECT_GT (std::sqrt (energy / block.getNumSamples()), 0.05);
    }
}
