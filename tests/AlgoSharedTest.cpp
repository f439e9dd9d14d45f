// The rules every algorithm shares, checked once over all eleven: preparing
// again starts afresh, off passes the block, freeze holds the recording, clear
// empties only the waveform, a one-channel block plays what equal sides play,
// the block parameters hold the slot's switches, mix and width, and each
// algorithm runs in either slot of the plug-in. What one algorithm does on its
// own stays in its own test file.
#include "AlgoBank.h"
#include "AlgoTestSupport.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <vector>

using algotest::StereoBlock;
using bryndle::SlotInput;

namespace
{
constexpr double kRate = 48000.0;
constexpr juce::int64 kSeed = 4711;

template <typename A, int I>
struct Entry
{
    using Algo = A;
    static constexpr int index = I;
};

// Where the shared rules leave the algorithms room, by algorithm index.
struct Differences
{
    // A one-channel block carries the right-hand result (RPLS), not the left.
    bool monoWritesRight = false;
    // The algorithm keeps running, and feeding the display level, while off.
    bool runsWhileOff = false;
    // Samples after the freeze from which the input no longer reaches the
    // output; -1 when it always does (POOLS freezes only its shimmer).
    int deafAfter = 0;
    // Whether freezing stops the recording that feeds the display waveform.
    bool freezeHoldsWaveform = true;
    // Whether the slot mix is held to 0..1 (RPLS takes it as it comes; the
    // parameters never hand it anything else).
    bool holdsMix = true;
};

Differences differences (int index)
{
    Differences d;
    if (index == 0) // RPLS: fades the input out over 30 ms and keeps writing its line
    {
        d.monoWritesRight = true;
        d.runsWhileOff = true;
        d.deafAfter = (int) (0.03 * kRate);
        d.freezeHoldsWaveform = false;
        d.holdsMix = false;
    }
    if (index == 7) // POOLS: the reverb still hears the input
        d.deafAfter = -1;
    return d;
}

// The slot input of algorithm `index` at its parameter defaults, slot A.
SlotInput defaultInput (int index)
{
    static const auto table = [] {
        std::array<SlotInput, brx::kNumAlgos> t;
        testhost::Host host (2, kRate, 512, false);
        for (int a = 0; a < brx::kNumAlgos; ++a)
        {
            for (int p = 0; p < brx::kAlgos[a].numParams; ++p)
                t[(size_t) a].values[p] = host.get (brx::kAlgos[a].params[p].id);
            t[(size_t) a].width = host.get ("width");
        }
        return t;
    }();
    return table[(size_t) index];
}

// An algorithm at its defaults, seeded and prepared, with the block frame's calls.
template <typename Algo>
struct Rig
{
    Algo algo;
    SlotInput in;

    explicit Rig (int index) : in (defaultInput (index))
    {
        algotest::seedRandom (algo, kSeed);
        algo.prepare (kRate);
    }

    // One stereo block through the frame; returns its level sum.
    float run (StereoBlock& block) { return algotest::runBlock (algo, in, block); }

    // Noise over the whole of the algorithm's buffer and a little more, so
    // that wherever it reads, it reads something.
    void fill()
    {
        auto b = algotest::noise (algo.vis.bufLen.load() + 4800, 1);
        run (b);
    }
};

float energy (const StereoBlock& b)
{
    float e = 0.0f;
    for (int i = 0; i < b.size(); ++i)
        e += b.l[(size_t) i] * b.l[(size_t) i] + b.r[(size_t) i] * b.r[(size_t) i];
    return e;
}

template <typename T>
struct AlgoShared : ::testing::Test
{
    const Differences diff = differences (T::index);
};

using AllAlgorithms = ::testing::Types<Entry<bryndle::Rpls, 0>, Entry<bryndle::Glut, 1>, Entry<bryndle::Cranes, 2>,
                                       Entry<bryndle::Barcode, 3>, Entry<bryndle::Reels, 4>, Entry<bryndle::Glaciers, 5>,
                                       Entry<bryndle::Otis, 6>, Entry<bryndle::Pools, 7>, Entry<bryndle::Amen, 8>,
                                       Entry<bryndle::Greyhole, 9>, Entry<bryndle::Slicer, 10>>;

struct AlgoNames
{
    template <typename T>
    static std::string GetName (int)
    {
        return brx::kAlgos[T::index].shortName;
    }
};
} // namespace

TYPED_TEST_SUITE (AlgoShared, AllAlgorithms, AlgoNames);

// A second preparation at the same rate leaves the algorithm exactly as the
// first did: it then plays what a fresh one plays, sample for sample, and its
// display is flat, without heads and silent.
TYPED_TEST (AlgoShared, PreparingAgainStartsAfresh)
{
    using Algo = typename TypeParam::Algo;
    Rig<Algo> used (TypeParam::index), fresh (TypeParam::index);
    used.fill();
    used.algo.vis.updateLevel (1.0f, 1);
    algotest::seedRandom (used.algo, kSeed);
    used.algo.prepare (kRate);

    EXPECT_EQ (used.algo.vis.bufLen.load(), fresh.algo.vis.bufLen.load());
    for (const auto& w : used.algo.vis.wave)
        ASSERT_EQ (w.load(), 0.0f);
    EXPECT_EQ (used.algo.vis.binPeak.load(), 0.0f);
    EXPECT_EQ (used.algo.vis.curBin.load(), 0);
    EXPECT_EQ (used.algo.vis.level.load(), 0.0f);
    for (const auto& h : used.algo.vis.heads)
        EXPECT_EQ (h.load(), -1.0f);

    auto a = algotest::noise (24000, 2), b = a;
    EXPECT_EQ (used.run (a), fresh.run (b));
    EXPECT_EQ (a.l, b.l);
    EXPECT_EQ (a.r, b.r);
}

// Off, the block passes unchanged, stereo and mono; an algorithm that stands
// still adds nothing to the level, which then falls to 0.7 of its value.
TYPED_TEST (AlgoShared, OffPassesTheBlockUnchanged)
{
    using Algo = typename TypeParam::Algo;
    Rig<Algo> rig (TypeParam::index);
    rig.fill();
    rig.in.on = false;

    const auto input = algotest::noise (4800, 3);
    auto block = input;
    const float levelBefore = rig.algo.vis.level.load();
    const float sum = rig.run (block);
    EXPECT_EQ (block.l, input.l);
    EXPECT_EQ (block.r, input.r);
    if (! this->diff.runsWhileOff)
    {
        EXPECT_EQ (sum, 0.0f);
        EXPECT_EQ (rig.algo.vis.level.load(), 0.7f * levelBefore);
    }

    auto mono = input.l;
    rig.algo.process (mono.data(), nullptr, (int) mono.size());
    EXPECT_EQ (mono, input.l);
}

// Frozen, the held recording plays on while new input changes nothing: two
// algorithms alike, fed different input after the freeze (once the input has
// faded where it fades), play the same; and the display waveform stands still.
TYPED_TEST (AlgoShared, FreezeHoldsTheRecordingAgainstNewInput)
{
    using Algo = typename TypeParam::Algo;
    Rig<Algo> first (TypeParam::index), second (TypeParam::index);
    first.fill();
    second.fill();

    float wave[bryndle::kWaveBins];
    for (int k = 0; k < bryndle::kWaveBins; ++k)
        wave[k] = first.algo.vis.wave[k].load();
    const float binPeak = first.algo.vis.binPeak.load();
    const int curBin = first.algo.vis.curBin.load();

    auto a = algotest::noise (48000, 4), b = algotest::noise (48000, 5);
    const int same = juce::jmax (0, this->diff.deafAfter);
    std::copy (a.l.begin(), a.l.begin() + same, b.l.begin());
    std::copy (a.r.begin(), a.r.begin() + same, b.r.begin());
    for (auto* rig : { &first, &second })
        rig->in.frozen = true;
    first.run (a);
    second.run (b);

    EXPECT_GT (energy (a), 0.0f); // the held audio sounds
    if (this->diff.deafAfter >= 0)
    {
        EXPECT_EQ (a.l, b.l);
        EXPECT_EQ (a.r, b.r);
    }
    if (this->diff.freezeHoldsWaveform)
    {
        for (int k = 0; k < bryndle::kWaveBins; ++k)
            ASSERT_EQ (first.algo.vis.wave[k].load(), wave[k]) << k;
        EXPECT_EQ (first.algo.vis.binPeak.load(), binPeak);
        EXPECT_EQ (first.algo.vis.curBin.load(), curBin);
    }
}

// A clear request zeroes the waveform and the running bin peak and nothing
// else of the display: heads, region, slices, level, length and the bin being
// filled keep their values until the next block.
TYPED_TEST (AlgoShared, ClearEmptiesOnlyTheWaveform)
{
    using Algo = typename TypeParam::Algo;
    Rig<Algo> rig (TypeParam::index);
    rig.fill();
    auto& vis = rig.algo.vis;
    ASSERT_GT (vis.binPeak.load() + vis.wave[0].load(), 0.0f);

    float heads[bryndle::kNumHeads];
    for (int h = 0; h < bryndle::kNumHeads; ++h)
        heads[h] = vis.heads[h].load();
    const float head0 = vis.head0.load(), regionStart = vis.regionStart.load(), regionLength = vis.regionLength.load();
    const float level = vis.level.load();
    const int numSlices = vis.numSlices.load(), activeSlice = vis.activeSlice.load();
    const int bufLen = vis.bufLen.load(), curBin = vis.curBin.load();

    rig.algo.clear();

    for (const auto& w : vis.wave)
        ASSERT_EQ (w.load(), 0.0f);
    EXPECT_EQ (vis.binPeak.load(), 0.0f);
    for (int h = 0; h < bryndle::kNumHeads; ++h)
        EXPECT_EQ (vis.heads[h].load(), heads[h]);
    EXPECT_EQ (vis.head0.load(), head0);
    EXPECT_EQ (vis.regionStart.load(), regionStart);
    EXPECT_EQ (vis.regionLength.load(), regionLength);
    EXPECT_EQ (vis.level.load(), level);
    EXPECT_EQ (vis.numSlices.load(), numSlices);
    EXPECT_EQ (vis.activeSlice.load(), activeSlice);
    EXPECT_EQ (vis.bufLen.load(), bufLen);
    EXPECT_EQ (vis.curBin.load(), curBin);
}

// A one-channel block feeds the same sample to both sides and writes only
// channel 0: the left result of equal sides (RPLS: the right), with the same
// level sum, block after block.
TYPED_TEST (AlgoShared, MonoBlockPlaysWhatEqualSidesPlay)
{
    using Algo = typename TypeParam::Algo;
    Rig<Algo> mono (TypeParam::index), stereo (TypeParam::index);
    for (auto* rig : { &mono, &stereo })
    {
        rig->in.mix = 0.7f;
        rig->algo.setup (rig->in);
    }
    const int n = mono.algo.vis.bufLen.load() + 9600;
    const auto signal = algotest::monoNoise (n, 6);
    for (int start = 0; start < n; start += 4096)
    {
        const int len = juce::jmin (4096, n - start);
        const std::vector<float> piece (signal.begin() + start, signal.begin() + start + len);
        const auto out = algotest::processMonoAndStereo (mono.algo, stereo.algo, piece);
        ASSERT_EQ (out.mono, this->diff.monoWritesRight ? out.stereo.r : out.stereo.l) << "block at " << start;
        ASSERT_EQ (out.monoSum, out.stereoSum) << "block at " << start;
    }
}

// The block parameters take the slot's switches over and hold its mix and
// width to 0..1; a block runs only on a prepared algorithm with channels.
TYPED_TEST (AlgoShared, SetupHoldsTheSlotValuesAndReadyNeedsPreparation)
{
    using Algo = typename TypeParam::Algo;
    const struct { float mix, width, heldMix, heldWidth; } cases[] = {
        { 0.3f, 0.6f, 0.3f, 0.6f }, { -0.5f, -1.0f, 0.0f, 0.0f }, { 1.5f, 2.0f, 1.0f, 1.0f }, { 0.0f, 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Algo algo;
        auto in = defaultInput (TypeParam::index);
        in.mix = c.mix;
        in.width = c.width;
        EXPECT_TRUE (algotest::setupTakesOffAndFrozen (algo, in));
        EXPECT_EQ (algo.params.mix, this->diff.holdsMix ? c.heldMix : c.mix);
        EXPECT_EQ (algo.params.width, c.heldWidth);
    }

    Algo algo;
    EXPECT_FALSE (algo.ready (2));
    algo.prepare (kRate);
    EXPECT_FALSE (algo.ready (0));
    EXPECT_TRUE (algo.ready (1));
    EXPECT_TRUE (algo.ready (2));
}

// Through the whole plug-in, the algorithm runs in slot A and in slot B on its
// own slot's parameters: with the wet signal alone at the output, the plug-in
// plays exactly what the algorithm plays on its own with those values (slot B
// after slot A's default RPLS, blended by "mix_b"), and the other bank's
// member stays untouched.
TYPED_TEST (AlgoShared, RunsInEitherSlotOnItsOwnParameters)
{
    using Algo = typename TypeParam::Algo;
    const int index = TypeParam::index;
    const auto& info = brx::kAlgos[index];

    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE (slot == 0 ? "slot A" : "slot B");
        const juce::String suffix = slot == 0 ? "" : "_b";
        testhost::Host host (2, kRate, 512);
        auto& fx = host.fx();
        host.set ("wet_only", 1.0f);
        host.set (slot == 0 ? "algorithm" : "algorithm_b", (float) (slot == 0 ? index : index + 1));
        if (slot == 1)
            host.set ("mix_b", 0.6f);

        // Values away from the defaults, so that each one is seen to arrive.
        SlotInput in;
        for (int p = 0; p < info.numParams; ++p)
        {
            const juce::String id = juce::String (info.params[p].id) + suffix;
            fx.apvts.getParameter (id)->setValueNotifyingHost (0.3f);
            in.values[p] = host.get (id);
        }
        host.set ("width" + suffix, 0.4f);
        in.width = host.get ("width" + suffix);
        in.mix = slot == 0 ? 1.0f : host.get ("mix_b");

        auto& bank = slot == 0 ? fx.bankA : fx.bankB;
        auto& other = slot == 0 ? fx.bankB : fx.bankA;
        Algo* member = nullptr;
        bank.visit (index, [&member] (auto& algo) {
            if constexpr (std::is_same_v<std::decay_t<decltype (algo)>, Algo>)
                member = &algo;
        });
        ASSERT_NE (member, nullptr);
        algotest::seedRandom (*member, kSeed);

        Algo twin;
        algotest::seedRandom (twin, kSeed);
        twin.prepare (kRate);
        bryndle::Rpls slotA;
        slotA.prepare (kRate);
        const auto slotAInput = defaultInput (0);

        for (int blk = 0; blk < 40; ++blk)
        {
            auto expected = algotest::noise (512, 100 + blk);
            for (auto* ch : { &expected.l, &expected.r })
                for (auto& x : *ch)
                    x *= 0.2f;
            juce::AudioBuffer<float> block (2, 512);
            block.copyFrom (0, 0, expected.l.data(), 512);
            block.copyFrom (1, 0, expected.r.data(), 512);
            host.render (block);

            if (slot == 1)
                algotest::runBlock (slotA, slotAInput, expected);
            algotest::runBlock (twin, in, expected);
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_EQ (block.getSample (0, i), expected.l[(size_t) i]) << "block " << blk << ", sample " << i;
                ASSERT_EQ (block.getSample (1, i), expected.r[(size_t) i]) << "block " << blk << ", sample " << i;
            }
        }
        EXPECT_EQ (member->vis.head0.load(), twin.vis.head0.load());
        EXPECT_EQ (member->vis.level.load(), twin.vis.level.load());
        if (slot == 0 || index != 0) // bank A's RPLS itself runs in front of slot B
            other.visit (index, [] (auto& algo) { EXPECT_EQ (algo.vis.head0.load(), -1.0f) << "the other bank ran"; });
    }
}
