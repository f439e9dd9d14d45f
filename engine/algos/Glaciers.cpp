#include "Glaciers.h"

namespace bryndle
{
void Glaciers::prepare (double rate)
{
    prepareRecording (*this, 12.0, rate);

    // Staggered so the four windows never all fade in at once.
    for (int v = 0; v < kNumVoices; ++v)
    {
        voices[v].position = (double) length * v * 0.25;
        voices[v].age = 8000 * v;
    }

    windowLength = (int) (0.5 * rate);
}

void Glaciers::clear() noexcept
{
    clearRecording (*this);
    // Positions stay where they were; every voice starts a fresh window there.
    for (auto& voice : voices)
        voice.age = 0;
}

void Glaciers::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.stretch = juce::jlimit (0.02f, 1.0f, in.values[0]);
    params.window = juce::jmax (50.0f, in.values[1]);
    params.diffusion = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitch = in.values[3];

    windowLength = (int) ((double) params.window * 0.001 * sampleRate);
    if (windowLength < 65)
        windowLength = 64;
}

float Glaciers::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const int w = juce::jmax (1, windowLength);
    const double nd = (double) length;
    const double diffusion = (double) params.diffusion;
    const double ratio = pitchRatio ((double) params.pitch) * (double) params.stretch;

    // The pans depend only on the voice and the block's width.
    PanGains pans[kNumVoices];
    for (int v = 0; v < kNumVoices; ++v)
        pans[v] = PanGains::fromPan (((float) v * 0.25f - 0.5f) * params.width + 0.5f);

    // Each voice's window sine, sin (pi * age / w), rotated on one age per sample
    // from the block start; in double precision it stays within 4e-7 of the
    // single-precision sine of the rounded phase.
    SineRotor windows[kNumVoices];
    for (int v = 0; v < kNumVoices; ++v)
        windows[v].start (juce::MathConstants<double>::pi * (double) voices[v].age / (double) w,
                          juce::MathConstants<double>::pi / (double) w);

    const float levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [&] (float, float) {
        float wetL = 0.0f, wetR = 0.0f;
        for (int v = 0; v < kNumVoices; ++v)
        {
            auto& voice = voices[v];
            auto& window = windows[v];
            double pos = voice.position;
            float env;
            int newAge;
            // age / w < 1 exactly when age < w: both are below 2^24, so the float
            // quotient of a smaller age never rounds up to 1.
            if (voice.age < w)
            {
                env = (float) (window.s * window.s);
                window.advance();
                newAge = voice.age + 1;
            }
            else
            {
                const double rnd = (double) random.nextFloat();
                pos = wrapInto (pos + (rnd - 0.5) * diffusion * nd * 0.4, nd);
                env = 0.0f; // a new window opens at sin²(0)
                window.restartOneStepIn();
                newAge = 1;
            }

            const auto s = readStereo (buffer, pos);
            wetL += pans[v].left * env * s.left * 0.375f;
            wetR += pans[v].right * env * s.right * 0.375f;

            advanceWrapped (pos, ratio, nd);
            voice.position = pos;
            voice.age = newAge;
        }
        return StereoSample { wetL, wetR };
    });

    const float len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    for (int v = 0; v < kNumVoices; ++v)
        vis.setHead (v, (float) voices[v].position / len);
    vis.clearHeadsFrom (kNumVoices);
    return levelSum;
}
} // namespace bryndle
