// A host can send a value that is no number: a broken automation curve sets a
// parameter to NaN, a faulty play head reports a NaN tempo. The plug-in reads
// such a parameter as its default and such a tempo as a host without one
// (120 BPM), so what it plays is exactly what it plays at those values, and
// its dials show the default.
#include "EditorLiveSupport.h"
#include "SeededHost.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr juce::int64 kSeed = 35;
constexpr int kBlocksPerSecond = 48000 / 512;
// The soft limiter's ceiling: no output sample lies beyond it.
constexpr float kCeiling = 0.9660509f;
// The test signal is a 0.3 sine, so any block that plays it, dry or wet, is
// far above this.
constexpr double kAudibleRms = 0.02;

// The parameters that keep a NaN as a host sets it: the float and switch kinds.
// (The framework rounds it to a step of their own for choices and whole
// numbers.)
juce::StringArray parametersKeepingNaN()
{
    testhost::Host scratch (2, 48000.0, 512, false);
    juce::StringArray ids;
    for (auto* p : scratch.fx().getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        param->setValueNotifyingHost (kNaN); // as a host's automation reaches it
        if (std::isnan (scratch.get (param->getParameterID())))
            ids.add (param->getParameterID());
    }
    return ids;
}

void automate (testhost::Host& host, const juce::String& id, float normalised)
{
    host.fx().apvts.getParameter (id)->setValueNotifyingHost (normalised);
}

// Two instances with every random draw seeded alike, fed the same blocks of a
// stereo sine: the subject is sent what a faulty host sends, its twin the value
// the subject must read instead. Every block of the two must agree bit for bit,
// every sample be finite and within the ceiling.
struct Twins
{
    testhost::Host subject { 2, 48000.0, 512, false };
    testhost::Host twin { 2, 48000.0, 512, false };
    int position = 0;
    double lastRms = 0.0;

    explicit Twins (const std::function<void (testhost::Host&)>& setUp)
    {
        for (auto* host : { &subject, &twin })
        {
            setUp (*host);
            testhost::seedAndPrepare (*host, kSeed);
        }
    }

    juce::AudioBuffer<float> nextInput()
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, 0.3f * std::sin ((0.031f + 0.002f * (float) c) * (float) (position + i)));
        position += 512;
        return block;
    }

    ::testing::AssertionResult render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto heard = nextInput();
            auto reference = heard;
            subject.render (heard);
            twin.render (reference);
            double energy = 0.0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = heard.getSample (c, i);
                    const float expected = reference.getSample (c, i);
                    if (! (std::abs (y) <= kCeiling))
                        return ::testing::AssertionFailure() << "sample " << y << " at " << (position - 512 + i);
                    if (std::memcmp (&y, &expected, sizeof (float)) != 0)
                        return ::testing::AssertionFailure() << "sample " << y << " where the twin plays " << expected
                                                             << " at " << (position - 512 + i) << ", channel " << c;
                    energy += (double) y * y;
                }
            lastRms = std::sqrt (energy / 1024.0);
        }
        return ::testing::AssertionSuccess();
    }
};

// Slot A, or slot B behind slot A's default, running one algorithm.
std::function<void (testhost::Host&)> runs (int slot, int algorithm)
{
    return [=] (testhost::Host& h) { h.set (slot == 0 ? "algorithm" : "algorithm_b", (float) (algorithm + slot)); };
}

juce::String slotName (int slot, int algorithm)
{
    return juce::String (slot == 0 ? "A " : "B ") + brx::kAlgos[algorithm].shortName;
}

// Each parameter in turn is held at NaN in the subject while the twin holds
// the parameter's default; then both get back the value they had, as a host
// sets it. One instance pair goes through them all, so a NaN that reached a
// state shows in every later comparison.
::testing::AssertionResult holdEachAtNaN (Twins& twins, const juce::StringArray& ids)
{
    if (auto result = twins.render (kBlocksPerSecond); ! result)
        return result << " (before any NaN)";
    for (const auto& id : ids)
    {
        auto* param = twins.twin.fx().apvts.getParameter (id);
        const float before = param->getValue();
        automate (twins.subject, id, kNaN);
        automate (twins.twin, id, param->getDefaultValue());
        if (auto result = twins.render (5); ! result)
            return result << " while " << id << " is NaN";
        if (twins.lastRms < kAudibleRms)
            return ::testing::AssertionFailure() << "silent while " << id << " is NaN";
        for (auto* host : { &twins.subject, &twins.twin })
            automate (*host, id, before);
        if (auto result = twins.render (5); ! result)
            return result << " after " << id << " was NaN";
        if (twins.lastRms < kAudibleRms)
            return ::testing::AssertionFailure() << "silent after " << id << " was NaN";
    }
    // Long enough for the longest default echo to come round.
    if (auto result = twins.render (2 * kBlocksPerSecond); ! result)
        return result << " after every NaN";
    return ::testing::AssertionSuccess();
}

// Every tempo sync at "1/4"; the subject's host reports a NaN tempo, the
// twin's none.
::testing::AssertionResult playAtNaNTempo (Twins& twins)
{
    twins.subject.setTempo (kNaN);
    twins.twin.setTempo (std::nullopt);
    if (auto result = twins.render (3 * kBlocksPerSecond / 2); ! result)
        return result << " at a NaN tempo";
    if (twins.lastRms < kAudibleRms)
        return ::testing::AssertionFailure() << "silent at a NaN tempo";
    return ::testing::AssertionSuccess();
}

void syncEverySlotAtAQuarter (testhost::Host& host)
{
    for (int a = 0; a < brx::kNumAlgos; ++a)
        if (const char* id = brx::kAlgos[a].syncId)
            for (const juce::String suffix : { "", "_b" })
            {
                auto* sync = dynamic_cast<juce::AudioParameterChoice*> (host.fx().apvts.getParameter (id + suffix));
                host.set (id + suffix, (float) sync->choices.indexOf ("1/4"));
            }
}
} // namespace

TEST (HostNaN, EveryAlgorithmPlaysANaNParameterOrTempoAsItsDefault)
{
    const auto ids = parametersKeepingNaN();
    ASSERT_TRUE (ids.contains ("cr_speed") && ids.contains ("on"));

    struct Row
    {
        juce::String name;
        std::function<void (testhost::Host&)> setUp;
        std::function<::testing::AssertionResult (Twins&)> play;
    };
    std::vector<Row> rows;
    const auto eachParameter = [&ids] (Twins& t) { return holdEachAtNaN (t, ids); };
    for (int slot = 0; slot < 2; ++slot)
        for (int a = 0; a < brx::kNumAlgos; ++a)
            rows.push_back ({ slotName (slot, a) + ", each parameter NaN", runs (slot, a), eachParameter });
    rows.push_back ({ "A RPLS, wet filter engaged (200 Hz to 5 kHz), each parameter NaN",
                      [] (testhost::Host& h) { h.set ("hpf", 200.0f); h.set ("lpf", 5000.0f); }, eachParameter });
    for (int slot = 0; slot < 2; ++slot)
        for (int a = 0; a < brx::kNumAlgos; ++a)
            rows.push_back ({ slotName (slot, a) + ", every sync at 1/4, NaN tempo",
                              [setUp = runs (slot, a)] (testhost::Host& h) { setUp (h); syncEverySlotAtAQuarter (h); },
                              playAtNaNTempo });

    for (const auto& row : rows)
    {
        Twins twins (row.setUp);
        EXPECT_TRUE (row.play (twins)) << row.name;
    }
}

TEST (HostNaN, DialsAndSwitchesShowTheDefaultOfAParameterHeldAtNaNAndTheEditorPaints)
{
    editortest::EditorRig held;
    editortest::EditorRig plain;
    for (const auto& id : parametersKeepingNaN())
        automate (held.host, id, kNaN); // while the editor is open

    auto paint = [] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    };

    // The editor that was open when the NaNs came, then one opened while they
    // are held; slot B's dials attach to their NaN parameters when the slot is
    // chosen.
    for (const bool reopened : { false, true })
        for (const int slot : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (reopened ? "reopened, " : "open, ") + (slot == 0 ? "slot A" : "slot B"));
            for (auto* rig : { &held, &plain })
            {
                if (reopened && slot == 0)
                {
                    rig->editor.reset();
                    rig->editor = std::make_unique<BryndleFXEditor> (rig->fx());
                }
                rig->content().selectSlot (slot);
            }
            for (int i = 0; i < BryndleFXEditor::Content::kNumDials; ++i)
                EXPECT_EQ (editortest::valueBox (held.content().dials[i].slider)->getText(),
                           editortest::valueBox (plain.content().dials[i].slider)->getText())
                    << held.content().dials[i].paramId;

            const auto heldImage = paint (*held.editor);
            const auto plainImage = paint (*plain.editor);
            ASSERT_EQ (heldImage.getBounds(), plainImage.getBounds());
            int differing = 0;
            for (int y = 0; y < heldImage.getHeight(); ++y)
                for (int x = 0; x < heldImage.getWidth(); ++x)
                    differing += heldImage.getPixelAt (x, y) != plainImage.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << "pixels that differ from the editor at the defaults";
        }

    // A click on a switch held at NaN turns it from the default it shows, as
    // any click does.
    auto& on = held.content().onButton;
    on.triggerClick();
    editortest::pumpMessages();
    EXPECT_FALSE (on.getToggleState());
    EXPECT_EQ (held.host.get ("on"), 0.0f);
}
