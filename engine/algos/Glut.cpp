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

void Glut::startGrains (int at, double centre, double span, double rate, int grainLength, double interval) noexcept
{
    const double n = (double) length;
    do
    {
        for (int k = 0; k < kNumGrains; ++k)
        {
            if (freeFrom[k] > at)
                continue;

            auto& g = startState[numStarts];
            starts[numStarts++] = { k, at };
            g.position = wrapInto ((2.0 * (double) random.nextFloat() - 1.0) * span + centre, n);
            g.rate = rate;
            g.age = 0;
            g.length = grainLength;
            g.pan = randomPan (random, params.width);
            g.gains = PanGains::fromPan (g.pan);
            g.window.start (0.0, juce::MathConstants<double>::pi / (double) grainLength);
            g.active = true;
            freeFrom[k] = at + grainLength;
            break;
        }
        // A full pool drops the start without drawing; the clock runs on.
        clock += interval;
    } while (clock <= 0.0);
}

// Plays one grain over samples [from, to) of the pass into the wet sums. With
// Overlap, a read of a slot that the pass writes only after the sample takes the
// value the recording overwrote, as a sample-by-sample loop would have read it.
template <bool Overlap>
void Glut::playGrain (Grain& g, int from, int to, int w0, int numWritten) noexcept
{
    const double n = (double) length;
    const int span = length;
    const float* b0 = buffer.channel (0);
    const float* b1 = buffer.channel (1);
    // The grain's state in locals for the run, written back once at its end.
    double position = g.position;
    const double step = g.rate;
    SineRotor window = g.window;
    const float gainL = g.gains.left, gainR = g.gains.right;

    for (int j = from; j < to; ++j)
    {
        // sin² of the window in double precision: within 4e-7 of the
        // single-precision sine of the same phase, which rounds its argument.
        const float env = (float) (window.s * window.s);
        window.advance();

        StereoSample s;
        if constexpr (Overlap)
        {
            const int t = (int) position;
            const int i0 = t >= span ? t % span : t;
            const int i1 = i0 + 1 >= span ? 0 : i0 + 1;
            const float frac = (float) (position - (double) t);
            auto fetch = [&] (const float* ch, const float* old, int i) {
                int d = i - w0;
                if (d < 0)
                    d += span;
                return d < numWritten && d > j ? old[d] : ch[i];
            };
            const float l0 = fetch (b0, oldL, i0), l1 = fetch (b0, oldL, i1);
            const float r0 = fetch (b1, oldR, i0), r1 = fetch (b1, oldR, i1);
            s = { l0 * (1.0f - frac) + l1 * frac, r0 * (1.0f - frac) + r1 * frac };
        }
        else
        {
            s = readStereo (b0, b1, span, position);
        }
        wetL[j] += s.left * env * gainL * 1.4f;
        wetR[j] += s.right * env * gainR * 1.4f;

        advanceWrapped (position, step, n);
    }

    g.position = position;
    g.window = window;
    g.age += to - from;
    if (g.age >= g.length)
        g.active = false;
}

float Glut::processPass (float* ch0, float* ch1, int numSamples, double centre, double span, double rate, int grainLength, double interval, float levelSum) noexcept
{
    // Recording first, keeping what it overwrites: the grains then run one at a time.
    const int w0 = writePos;
    const int numWritten = params.frozen ? 0 : numSamples;
    for (int j = 0; j < numWritten; ++j)
    {
        const int w = writePos;
        oldL[j] = buffer.channel (0)[w];
        oldR[j] = buffer.channel (1)[w];
        const float l = ch0[j];
        recordStereo (buffer, vis, writePos, length, l, ch1 != nullptr ? ch1[j] : l);
    }

    // The grain clock over the pass: each start takes the first slot free at its sample.
    numStarts = 0;
    for (int k = 0; k < kNumGrains; ++k)
        freeFrom[k] = grains[k].active ? grains[k].length - grains[k].age : 0;
    for (int j = 0; j < numSamples; ++j)
    {
        clock -= 1.0;
        if (clock <= 0.0)
            startGrains (j, centre, span, rate, grainLength, interval);
    }

    // Slot by slot, each slot's grains in time order: every sample sums the
    // grains in slot order, exactly as a loop over the slots per sample would.
    std::fill (wetL, wetL + numSamples, 0.0f);
    std::fill (wetR, wetR + numSamples, 0.0f);
    for (int k = 0; k < kNumGrains; ++k)
    {
        auto play = [&] (Grain& g, int from) {
            const int to = juce::jmin (numSamples, from + g.length - g.age);
            // Positions only move forward, so the run reads the slots from its
            // first index on, over its advance plus the interpolation neighbour.
            const int first = (int) g.position;
            const double reach = g.rate * (double) (to - from) + 3.0;
            int ahead = w0 - first;
            if (ahead < 0)
                ahead += length;
            int behind = first - w0;
            if (behind < 0)
                behind += length;
            const bool overlap = numWritten > 0 && ((double) ahead <= reach || behind < numWritten);
            if (overlap)
                playGrain<true> (g, from, to, w0, numWritten);
            else
                playGrain<false> (g, from, to, w0, numWritten);
        };
        auto& g = grains[k];
        if (g.active)
            play (g, 0);
        for (int e = 0; e < numStarts; ++e)
        {
            if (starts[e].slot != k)
                continue;
            g = startState[e];
            play (g, starts[e].at);
        }
    }

    for (int j = 0; j < numSamples; ++j)
    {
        const float l = ch0[j];
        const float r = ch1 != nullptr ? ch1[j] : l;
        levelSum += wetL[j] * wetL[j] + wetR[j] * wetR[j];
        writeMixed (ch0, ch1, j, l, r, wetL[j], wetR[j], params.mix);
    }
    return levelSum;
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

    float levelSum = 0.0f;
    if (! params.on)
    {
        // Playback and clocks stand still; only the recording goes on.
        levelSum = recordAndPlay (*this, ch0, ch1, numSamples, [] (float, float) { return StereoSample {}; });
    }
    else
    {
        // A pass never wraps the recording onto itself, so each slot is written once.
        const int pass = juce::jmin (kPass, length);
        for (int done = 0; done < numSamples; done += pass)
            levelSum = processPass (ch0 + done, ch1 != nullptr ? ch1 + done : nullptr, juce::jmin (pass, numSamples - done),
                                    centre, span, rate, grainLength, interval, levelSum);
    }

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
