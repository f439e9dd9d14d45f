#include "Glaciers.h"

namespace bryndle
{
void Glaciers::prepare (double rate)
{
    sampleRate = rate;
    buffer.prepare (12.0, rate);
    length = buffer.length;
    writePos = 0;

    // Staggered so the four windows never all fade in at once.
    for (int v = 0; v < kNumVoices; ++v)
    {
        voices[v].position = (double) length * v * 0.25;
        voices[v].age = 8000 * v;
    }

    windowLength = (int) (0.5 * rate);
    vis.prepare (length);
}

void Glaciers::clear() noexcept
{
    buffer.clear();
    writePos = 0;
    // Positions stay where they were; every voice starts a fresh window there.
    for (auto& voice : voices)
        voice.age = 0;
    vis.clearWave();
}

void Glaciers::setup (const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = juce::jlimit (0.0f, 1.0f, in.mix);
    params.stretch = juce::jlimit (0.02f, 1.0f, in.values[0]);
    params.window = juce::jmax (50.0f, in.values[1]);
    params.diffusion = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitch = in.values[3];
    params.width = juce::jlimit (0.0f, 1.0f, in.width);

    windowLength = (int) ((double) params.window * 0.001 * sampleRate);
    if (windowLength < 65)
        windowLength = 64;
}

float Glaciers::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const bool on = params.on;
    const bool frozen = params.frozen;
    const float mix = params.mix;
    const int w = juce::jmax (1, windowLength);
    const float wf = (float) w;
    const double nd = (double) length;
    const double diffusion = (double) params.diffusion;
    const double ratio = pitchRatio ((double) params.pitch) * (double) params.stretch;

    // The pans depend only on the voice and the block's width.
    PanGains pans[kNumVoices];
    for (int v = 0; v < kNumVoices; ++v)
        pans[v] = PanGains::fromPan (((float) v * 0.25f - 0.5f) * params.width + 0.5f);

    float levelSum = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;

        if (! frozen)
            recordStereo (buffer, vis, writePos, length, l, r);

        if (! on)
            continue;

        float wetL = 0.0f, wetR = 0.0f;
        for (int v = 0; v < kNumVoices; ++v)
        {
            auto& voice = voices[v];
            double pos = voice.position;
            const float phase = (float) voice.age / wf;
            float a;
            int newAge;
            if (phase < 1.0f)
            {
                a = phase * kPi;
                newAge = voice.age + 1;
            }
            else
            {
                const double rnd = (double) random.nextFloat();
                pos += (rnd - 0.5) * diffusion * nd * 0.4;
                while (pos < 0.0)
                    pos += nd;
                while (pos >= nd)
                    pos -= nd;
                a = 0.0f;
                newAge = 1;
            }

            const float sa = sinHalfTurn (a);
            const float env = sa * sa;

            const auto s = readStereo (buffer, pos);
            wetL += pans[v].left * env * s.left * 0.375f;
            wetR += pans[v].right * env * s.right * 0.375f;

            advanceWrapped (pos, ratio, nd);
            voice.position = pos;
            voice.age = newAge;
        }

        levelSum += wetL * wetL + wetR * wetR;
        writeMixed (ch0, ch1, i, l, r, wetL, wetR, mix);
    }

    const float len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    for (int v = 0; v < kNumVoices; ++v)
        vis.setHead (v, (float) voices[v].position / len);
    vis.clearHeadsFrom (kNumVoices);
    return levelSum;
}
} // namespace bryndle
