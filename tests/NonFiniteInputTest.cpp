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
