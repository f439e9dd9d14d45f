#include "Greyhole.h"

namespace bryndle
{
namespace
{
// sin² of the grain window at an age, in single precision.
float grainEnvelope (int age, int window) noexcept
{
    const float phase = (float) age / (float) window;
    const float s = std::sin (phase * kPi);
    return s * s;
}
} // namespace

void Greyhole::prepare (double rate)
{
    prepareRecording (*this, 5.0, rate);
    frozenTap = 0;

    // Staggered starts so the four grains do not open and close together.
    constexpr double spreadFactor[kNumVoices] = { 1.0, 1.1, 1.2, 1.3 };
    for (int v = 0; v < kNumVoices; ++v)
    {
        voices[v].position = (double) length * 0.3 * spreadFactor[v];
        voices[v].age = 4000 * v;
    }
    windowLength = (int) (0.15 * rate);
    envelope.resize ((size_t) juce::jmax (1, windowLength));
    for (int age = 0; age < (int) envelope.size(); ++age)
        envelope[(size_t) age] = grainEnvelope (age, juce::jmax (1, windowLength));
}

void Greyhole::clear() noexcept
{
    clearRecording (*this);
    frozenTap = 0;
    for (auto& v : voices)
        v.age = 0;
}

void Greyhole::setup (const SlotInput& in) noexcept
{
    takeCommonParams (params, in);
    params.delay = in.values[0] < 20.0f ? 20.0f : in.values[0];
    params.feedback = juce::jlimit (0.0f, 0.85f, in.values[1]);
    params.diffusion = juce::jlimit (0.0f, 1.0f, in.values[2]);
    params.pitch = in.values[3];
}

float Greyhole::process (float* ch0, float* ch1, int numSamples) noexcept
{
    const int N = length;
    float levelSum = 0.0f;

    // While off the whole echo stands still and the block passes untouched.
    if (params.on)
    {
        // Held before truncating, so no delay value can overflow the integer.
        const double delaySamples = (double) params.delay * 0.001 * sampleRate;
        const int D = delaySamples < 64.0 ? 64 : (delaySamples > (double) (N / 2) ? N / 2 : (int) delaySamples);
        const double ratio = pitchRatio ((double) params.pitch);
        const int W = juce::jmax (1, windowLength);
        const float* envTable = (size_t) W == envelope.size() ? envelope.data() : nullptr;
        const float spread = 2.0f * params.diffusion + 1.0f;
        const float feedback = params.feedback;
        const float m = params.mix;
        const bool frozen = params.frozen;
        if (! frozen)
            frozenTap = 0;

        // The pans depend only on the voice and the block's width.
        PanGains pans[kNumVoices];
        for (int v = 0; v < kNumVoices; ++v)
            pans[v] = PanGains::fromPan (((float) v / 3.0f - 0.5f) * params.width + 0.5f);

        const float* bufL = buffer.channel (0);
        const float* bufR = buffer.channel (1);

        levelSum = runSamples (ch0, ch1, numSamples, m, [&] (float l, float r, StereoSample& out) {
            // Frozen, the write head stands still, so the tap walks on through the
            // last D held samples and wraps back, repeating them like an echo
            // held at full feedback; not frozen, frozenTap is 0 and this is the
            // plain tap D samples behind the write head.
            if (frozenTap >= D)
                frozenTap = 0;
            int k = writePos - D + frozenTap;
            while (k < 0)
                k += N;
            while (k >= N)
                k -= N;
            const float tapL = bufL[k];
            const float tapR = bufR[k];
            if (frozen && ++frozenTap >= D)
                frozenTap = 0;

            const double centre = (double) (writePos - D);
            float grainL = 0.0f, grainR = 0.0f;
            for (int v = 0; v < kNumVoices; ++v)
            {
                auto& voice = voices[v];
                // age / W < 1 exactly when age < W: both are below 2^24, so the
                // float quotient of a smaller age never rounds up to 1.
                float env = 0.0f;
                int newAge;
                if (voice.age < W)
                {
                    env = envTable != nullptr ? envTable[voice.age] : grainEnvelope (voice.age, W);
                    newAge = voice.age + 1;
                }
                else
                {
                    const float rnd = random.nextFloat();
                    voice.position = wrapInto (centre + ((double) rnd - 0.5) * (double) D * (double) spread, (double) N);
                    newAge = 1; // a new grain opens at sin²(0) = 0
                }

                const auto s = readStereo (buffer, voice.position);
                grainL += pans[v].left * env * s.left * 0.25f * 1.5f;
                grainR += pans[v].right * env * s.right * 0.25f * 1.5f;

                advanceWrapped (voice.position, ratio, (double) N);
                voice.age = newAge;
            }

            out = { 0.5f * tapL + grainL, 0.5f * tapR + grainR };

            if (! frozen)
            {
                // The fed-back share is clipped on its own, so every written sample
                // lies within 0.95 of its input sample.
                const float wl = l + juce::jlimit (-0.95f, 0.95f, feedback * out.left);
                const float wr = r + juce::jlimit (-0.95f, 0.95f, feedback * out.right);
                recordStereo (buffer, vis, writePos, N, wl, wr);
            }
            return true;
        });
    }

    const float len = (float) juce::jmax (1, N);
    vis.head0.store ((float) writePos / len, std::memory_order_relaxed);
    for (int v = 0; v < kNumVoices; ++v)
        vis.setHead (v, (float) voices[v].position / len);
    vis.clearHeadsFrom (kNumVoices);
    return levelSum;
}
} // namespace bryndle
