/*
 * Runs the varispeed echo. prepare sizes the Lagrange line, sets fixed 60 Hz high-pass and
 * low-pass sections and zeroes the state. setup turns milliseconds and seconds into sample counts
 * and aims the input fade. process writes the mono sum of input and clipped feedback, reads two
 * taps whose sweeps start half a cycle apart, filters each tap and cross-mixes them by width.
 * feedbackSample, the filter states and lfoPhase carry over from block to block, so process relies
 * on prepare having run, which ready checks through prepared.
 */
#include "Rpls.h"

#include "SharedFilter.h"

namespace bryndle
{
// The five raw values are taken in the order the framework stores a second-order section, with a0
// already divided out.
void Rpls::Biquad::setCoefficients (const juce::dsp::IIR::Coefficients<float>& c) noexcept
{
    const float* raw = c.getRawCoefficients();
    b0 = raw[0];
    b1 = raw[1];
    b2 = raw[2];
    a1 = raw[3];
    a2 = raw[4];
}

void Rpls::prepare (double rate)
{
    sampleRate = rate;
    // At 48 kHz this is 220800 samples.
    length = (int) (4.6 * rate);

    line.prepare (length + 2);

    const auto highPassCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 60.0, 0.707);
    const auto lowPassCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, belowNyquist (11000.0, rate), 0.707);
    for (int t = 0; t < 2; ++t)
    {
        highPass[t].setCoefficients (*highPassCoefficients);
        lowPass[t].setCoefficients (*lowPassCoefficients);
        highPass[t].reset();
        lowPass[t].reset();
    }

    lfoPhase[0] = 0.0;
    // The right sweep starts half a cycle after the left, so the two taps move in opposite
    // directions.
    lfoPhase[1] = 0.5;
    feedbackSample = 0.0f;
    writePos = 0;

    // At 48 kHz the input fade takes floor(1440.0) = 1440 samples.
    inputGain.reset ((int) std::floor (0.03 * rate));
    inputGain.setCurrentAndTargetValue (1.0f);

    vis.prepare (length);
    prepared = true;
}

void Rpls::clear() noexcept
{
    line.clear();
    feedbackSample = 0.0f;
    // A non-finite sample caught in the filter states would silence the echo for
    // good; a clear request is the user's way out of that.
    for (int t = 0; t < 2; ++t)
    {
        highPass[t].reset();
        lowPass[t].reset();
    }
    vis.clearWave();
}

void Rpls::setup (const SlotInput& in) noexcept
{
    params.on = in.on;
    params.frozen = in.frozen;
    params.mix = in.mix;
    // At 48 kHz, a value of 350 ms gives 16800 samples; values[3] is scaled by 0.2 s, so 0.25
    // gives 2400 samples of sweep depth.
    params.delaySamples = (float) ((double) in.values[0] * sampleRate * 0.001);
    params.feedback = juce::jlimit (0.0f, 0.85f, in.values[1]);
    params.modRate = in.values[2];
    params.depthSamples = (float) ((double) in.values[3] * 0.2 * sampleRate);
    params.width = juce::jlimit (0.0f, 1.0f, in.width);

    // Freezing fades the input out over the ramp instead of stopping the line, so what is already
    // in the loop keeps circulating through the feedback path.
    inputGain.setTargetValue (params.frozen ? 0.0f : 1.0f);
}

void Rpls::LagrangeLine::prepare (int size)
{
    if (data.getNumChannels() != 1 || data.getNumSamples() != size)
        data.setSize (1, size);
    clear();
}

void Rpls::LagrangeLine::clear() noexcept
{
    data.clear();
    head = 0;
}

float Rpls::LagrangeLine::read (float delay) const noexcept
{
    // The integer part steps back by one so the fraction lies in 1..2 and the four
    // taps sit around the read point; the same operations, in the same order, as
    // the framework's third-order Lagrange delay line.
    int whole = (int) delay;
    float frac = delay - (float) whole;
    // With a delay of 10.3, whole becomes 9 and frac becomes 1.3, so the taps sit 9, 10, 11 and 12
    // samples behind head.
    if (whole >= 1)
    {
        frac++;
        whole--;
    }
    const int size = data.getNumSamples();
    int i1 = head + whole;
    int i2 = i1 + 1;
    int i3 = i2 + 1;
    int i4 = i3 + 1;
    // The taps are wrapped only when the last one passes the end, and one subtraction is enough
    // for each because whole stays at or below size - 4.
    if (i4 >= size)
    {
        i1 = i1 >= size ? i1 - size : i1;
        i2 = i2 >= size ? i2 - size : i2;
        i3 = i3 >= size ? i3 - size : i3;
        i4 -= size;
    }
    // These are the Lagrange weights; at frac 1 they come out as 0, 1, 0 and 0, so a whole-number
    // delay returns x[i2] exactly.
    const float d1 = frac - 1.f;
    const float d2 = frac - 2.f;
    const float d3 = frac - 3.f;
    const float c1 = -d1 * d2 * d3 / 6.f;
    const float c2 = d2 * d3 * 0.5f;
    const float c3 = -d1 * d3 * 0.5f;
    const float c4 = d1 * d2 / 6.f;
    const float* x = data.getReadPointer (0);
    return x[i1] * c1 + frac * (x[i2] * c2 + x[i3] * c3 + x[i4] * c4);
}

float Rpls::process (float* ch0, float* ch1, int numSamples) noexcept
{
    // An off slot still runs the line and filters, so its echoes keep decaying; only the mix drops
    // to zero.
    const float m = params.on ? params.mix : 0.0f;
    const double inc = (double) params.modRate / sampleRate;
    const float a = (1.0f + params.width) * 0.5f;
    const float b = (1.0f - params.width) * 0.5f;
    const float maxDelay = (float) (length - 8);
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // The two LFO cosines come from rotations seeded at the block start.
    SineRotor lfo[2];
    for (int t = 0; t < 2; ++t)
        lfo[t].start (twoPi * lfoPhase[t], twoPi * inc);

    float levelSum = 0.0f;
    // This keeps the display's read head valid when the block is empty.
    float lastDL = params.delaySamples;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = ch0[i];
        const float r = ch1 != nullptr ? ch1[i] : l;

        const float g = inputGain.getNextValue();
        // The feedback comes from the previous sample's filtered taps.
        const float x = feedbackSample * params.feedback + (l + r) * 0.5f * g;
        line.write (x);

        vis.record (writePos, x);
        if (++writePos >= length)
            writePos = 0;

        for (int t = 0; t < 2; ++t)
        {
            lfoPhase[t] += inc;
            if (lfoPhase[t] >= 1.0)
                lfoPhase[t] -= 1.0;
            lfo[t].advance();
        }
        const float cL = (float) lfo[0].c;
        const float cR = (float) lfo[1].c;

        // Example: a delay of 16800 with a depth of 2200 and a cosine of -1 gives 14600. The clamp
        // keeps the result inside 8..length-8.
        const float dL = juce::jmax (8.0f, juce::jmin (maxDelay, params.delaySamples + cL * params.depthSamples));
        const float dR = juce::jmax (8.0f, juce::jmin (maxDelay, params.delaySamples + cR * params.depthSamples));
        lastDL = dL;

        const float tapL = line.read (dL);
        const float tapR = line.read (dR);
        // The line advances only after both reads, so both taps are measured from the same newest
        // sample.
        line.advance();

        const float yL = lowPass[0].process (highPass[0].process (tapL));
        const float yR = lowPass[1].process (highPass[1].process (tapR));

        // A width of 1 gives a = 1 and b = 0, so there is no cross-feed; a width of 0 gives a = b
        // = 0.5, so both sides carry the same mono signal.
        const float wetL = yL * a + yR * b;
        const float wetR = yR * a + yL * b;
        feedbackSample = juce::jlimit (-0.9f, 0.9f, (yL + yR) * 0.5f);

        // The level is measured from the wet signal even when the mix is zero.
        levelSum += wetL * wetL + wetR * wetR;

        if (m == 0.0f)
            continue; // an idle slot passes its input untouched, even a non-finite one

        ch0[i] = l * (1.0f - m) + wetL * m;
        const float rightOut = r * (1.0f - m) + wetR * m;
        if (ch1 != nullptr)
            ch1[i] = rightOut;
        else
            ch0[i] = rightOut; // a mono block carries the right-hand result
    }

    const float len = (float) length;
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    // The displayed read head is the write position minus the last left-hand delay, wrapped back
    // into 0..length.
    float h = (float) writePos - lastDL;
    while (h < 0.0f)
        h += len;
    vis.setHead (0, h / len);
    vis.clearHeadsFrom (1);
    return levelSum;
}
} // namespace bryndle
