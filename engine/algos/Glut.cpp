#include "Glut.h"

namespace bryndle
{
void Glut::prepare (double rate)
{
    prepareRecording (*this, 10.0, rate);
    for (auto& g : grains)
        g.active = false;
    clock = 0.0;
}

void Glut::clear() noexcept
{
    clearRecording (*this);
    for (auto& g : grains)
        g.active = false;
}

void Glut::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.pos = juce::jlimit (0.0f, 1.0f, in.values[0]);
    params.size = in.values[1] > 5.0f ? in.values[1] : 5.0f;
    params.density = in.values[2] > 0.5f ? in.values[2] : 0.5f;
    params.pitch = in.values[3];
    params.jitter = juce::jlimit (0.0f, 1.0f, in.values[4]);
}

void Glut::startGrains (double centre, double span, double rate, int grainLength, double interval) noexcept
{
    const double n = (double) length;
    do
    {
        for (auto& g : grains)
        {
            if (g.active)
                continue;

            g.position = wrapInto ((2.0 * (double) random.nextFloat() - 1.0) * span + centre, n);
            g.rate = rate;
            g.age = 0;
            g.length = grainLength;
            g.pan = randomPan (random, params.width);
            g.gains = PanGains::fromPan (g.pan);
            g.window.start (0.0, juce::MathConstants<double>::pi / (double) grainLength);
            g.active = true;
            break;
        }
        // A full pool drops the start without drawing; the clock runs on.
        clock += interval;
    } while (clock <= 0.0);
}

float Glut::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // Everything a grain start needs depends only on the block's values.
    const double n = (double) length;
    const double centre = (double) params.pos * n;
    const double span = (double) params.jitter * n * 0.5;
    const double rate = pitchRatio ((double) params.pitch);
    const int grainLength = juce::jmax (8, (int) ((double) params.size * 0.001 * sampleRate));
    const double interval = juce::jmax (sampleRate / (double) params.density, 8.0);
    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
        clock -= 1.0;
        if (clock <= 0.0)
            startGrains (centre, span, rate, grainLength, interval);

        float wetL = 0.0f, wetR = 0.0f;
        for (auto& g : grains)
        {
            if (! g.active)
                continue;

            // sin² of the window in double precision: within 4e-7 of the
            // single-precision sine of the same phase, which rounds its argument.
            const float env = (float) (g.window.s * g.window.s);
            g.window.advance();

            const auto s = readStereo (buffer, g.position);
            wetL += s.left * env * g.gains.left * 1.4f;
            wetR += s.right * env * g.gains.right * 1.4f;

            advanceWrapped (g.position, g.rate, n);

            if (++g.age >= g.length)
                g.active = false;
        }
        return StereoSample { wetL, wetR };
    });

    vis.head0.store ((float) writePos / (float) length, std::memory_order_relaxed);
    vis.regionStart.store (params.pos, std::memory_order_relaxed);
    vis.regionLength.store (params.jitter * 0.5f, std::memory_order_relaxed);
    int h = 0;
    for (const auto& g : grains)
    {
        if (h >= kNumHeads)
            break;
        if (g.active)
            vis.setHead (h++, (float) (g.position / n));
    }
    vis.clearHeadsFrom (h);
    return levelSum;
}
} // namespace bryndle
