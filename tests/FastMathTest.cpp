#include "AlgoCommon.h"

#include <gtest/gtest.h>

#include <limits>

using bryndle::fastTanh;
using bryndle::SineRotor;

// The cheaper tanh of the saturating algorithms stays within one unit in the
// last place of the library's, and keeps its limits and its NaN.
TEST (FastMath, TanhWithinOneUnitInTheLastPlace)
{
    for (int i = -20000; i <= 20000; ++i)
    {
        const float x = (float) i * 0.0007f;
        ASSERT_NEAR (fastTanh (x), std::tanh (x), 1.2e-7f) << x;
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (fastTanh (inf), 1.0f);
    EXPECT_EQ (fastTanh (-inf), -1.0f);
    EXPECT_EQ (fastTanh (1.0e6f), 1.0f);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

// A rotation seeded once follows the library's sine and cosine over a whole
// second of samples (longer than any block or grain) to 1e-11.
TEST (FastMath, SineRotorFollowsTheLibrary)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    for (double step : { twoPi * 7.5 / 48000.0, juce::MathConstants<double>::pi / 24000.0, twoPi * 0.3 / 44100.0 })
    {
        SineRotor rotor;
        rotor.start (0.3, step);
        double worst = 0.0;
        for (int k = 1; k <= 48000; ++k)
        {
            rotor.advance();
            worst = std::max ({ worst, std::abs (rotor.s - std::sin (0.3 + k * step)), std::abs (rotor.c - std::cos (0.3 + k * step)) });
        }
        EXPECT_LT (worst, 1.0e-11) << step;
    }
    SineRotor window;
    window.start (1.0, 0.25);
    window.restartOneStepIn();
    EXPECT_EQ (window.s, std::sin (0.25));
    EXPECT_EQ (window.c, std::cos (0.25));
}
