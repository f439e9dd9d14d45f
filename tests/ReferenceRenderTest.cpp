// Reference renders: every algorithm in slot A and in slot B and every factory
// preset renders a fixed test signal through the whole plug-in, with every random
// draw seeded, and must reproduce the stored output bit for bit. This is the net
// under any rewrite of the DSP that claims to leave the sound unchanged.
//
// To accept a deliberate change of the sound, regenerate the stored data:
//     BRYNDLE_UPDATE_REFERENCES=1 ctest --test-dir build -R Reference
#include "PresetTestSupport.h"
#include "SeededHost.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kNumSamples = 6 * 48000;
constexpr juce::int64 kSeed = 20261214;

// Output samples whose values are stored beside the digest, so a failure shows
// how far a render moved, not only that it did.
constexpr int kProbes[] = { 150000, kNumSamples - 1 };

// ---- The test signal ----

// A decaying two-tone chord, slightly apart on the two sides, under a seeded
// noise burst of 0.15 s every 1.2 s. Six seconds reach into the far parts of the
// long buffers (GLUT's default grain position is five seconds in, REELS's head
// runs ahead into the tape's previous pass), so every algorithm plays recorded
// audio somewhere in the render.
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, kNumSamples);
    juce::Random rng (kSeed);
    for (int i = 0; i < kNumSamples; ++i)
    {
        const double t = (double) i / kRate;
        const double tone = 0.3 * std::exp (-t / 4.0);
        const double burst = std::fmod (t, 1.2) < 0.15 ? 0.6 * std::exp (-t / 3.0) : 0.0;
        for (int c = 0; c < 2; ++c)
        {
            const double f = c == 0 ? 220.0 : 221.5;
            const double noise = burst * ((double) rng.nextFloat() - 0.5);
            const double chord = tone * (std::sin (2.0 * juce::MathConstants<double>::pi * f * t)
                                         + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.5 * f * t));
            signal.setSample (c, i, (float) (noise + chord));
        }
    }
    return signal;
}

// MIDI of the render, by sample: slice notes at 0.8 s, 2.4 s and 4.5 s, and a
// freeze note held from 1.9 s to 2.3 s.
struct MidiEvent
{
    int sample;
    juce::MidiMessage message;
};

std::vector<MidiEvent> testMidi()
{
    return { { 38400, juce::MidiMessage::noteOn (1, 36 + 5, 1.0f) },
             { 91200, juce::MidiMessage::noteOn (1, 12, 1.0f) },
             { 110400, juce::MidiMessage::noteOff (1, 12) },
             { 115200, juce::MidiMessage::noteOn (1, 36 + 19, 1.0f) },
             { 216000, juce::MidiMessage::noteOn (1, 36 + 30, 1.0f) } };
}

// ---- Rendering and the stored summary ----

struct Summary
{
    std::string digest;
    std::string rms;
    std::string probes;

    bool operator== (const Summary& o) const { return digest == o.digest && rms == o.rms && probes == o.probes; }
};

// Seven significant digits: enough to see how far a value moved; the digest
// is what holds every bit.
std::string formatFloat (double v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.7g", v);
    return text;
}

// Renders the test signal through a prepared, seeded host in blocks and
// summarises the output: a 64-bit FNV-1a digest over the bits of every output
// sample (left then right, sample by sample), the RMS of each channel, and the
// probe samples.
Summary render (testhost::Host& host)
{
    const auto signal = testSignal();
    const auto midiEvents = testMidi();

    std::uint64_t hash = 14695981039346656037ull;
    double energy[2] = { 0.0, 0.0 };
    std::string probes;

    juce::AudioBuffer<float> block (2, kBlockSize);
    for (int start = 0; start < kNumSamples; start += kBlockSize)
    {
        const int n = juce::jmin (kBlockSize, kNumSamples - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal, c, start, n);

        juce::MidiBuffer midi;
        for (const auto& e : midiEvents)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);

        host.render (block, midi);

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const float y = block.getSample (c, i);
                std::uint32_t bits;
                std::memcpy (&bits, &y, sizeof (bits));
                for (int b = 0; b < 4; ++b)
                {
                    hash ^= (bits >> (8 * b)) & 0xffu;
                    hash *= 1099511628211ull;
                }
                energy[c] += (double) y * (double) y;
            }
            for (int p : kProbes)
                if (start + i == p)
                    probes += (probes.empty() ? "" : " ") + formatFloat (block.getSample (0, i)) + " "
                              + formatFloat (block.getSample (1, i));
        }
    }

    char digest[17];
    std::snprintf (digest, sizeof (digest), "%016llx", (unsigned long long) hash);
    return { digest,
             formatFloat (std::sqrt (energy[0] / kNumSamples)) + " " + formatFloat (std::sqrt (energy[1] / kNumSamples)),
             probes };
}

// One render: a name and how it sets up the plug-in before seeding.
struct RenderCase
{
    std::string name;
    std::function<void (testhost::Host&)> setUp;
};

std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> cases;
    for (int a = 0; a < brx::kNumAlgos; ++a)
        cases.push_back ({ std::string ("A ") + brx::kAlgos[a].shortName,
                           [a] (testhost::Host& h) { h.set ("algorithm", (float) a); } });
    for (int a = 0; a < brx::kNumAlgos; ++a)
        cases.push_back ({ std::string ("B ") + brx::kAlgos[a].shortName,
                           [a] (testhost::Host& h) { h.set ("algorithm_b", (float) (a + 1)); } });

    // The factory presets, applied as the preset menu does; the list is read from
    // a fresh processor, whose user folder is empty.
    testhost::Host lister (2, kRate, kBlockSize, false);
    const auto& presets = lister.fx().presetManager.presets;
    for (int i = 0; i < presets.size(); ++i)
        if (presets[i].isFactory)
            cases.push_back ({ "P " + presets[i].category.toStdString() + "/" + presets[i].name.toStdString(),
                               [i] (testhost::Host& h) { h.fx().presetManager.applyPreset (i); } });
    return cases;
}

// ---- The stored data ----

const char* const kReferenceFile = BRYNDLE_REFERENCE_FILE;

// One line per render: name | digest | RMS left, right | probe samples, left and right.
std::map<std::string, Summary> readReferences()
{
    std::map<std::string, Summary> refs;
    juce::StringArray lines;
    lines.addLines (juce::File (kReferenceFile).loadFileAsString());
    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        juce::StringArray fields;
        fields.addTokens (line, "|", {});
        if (fields.size() != 4)
            continue;
        refs[fields[0].trim().toStdString()] = { fields[1].trim().toStdString(), fields[2].trim().toStdString(),
                                                 fields[3].trim().toStdString() };
    }
    return refs;
}

void writeReferences (const std::vector<std::pair<std::string, Summary>>& results)
{
    juce::String text;
    text << "# Reference renders: " << kNumSamples << " samples at 48 kHz, stereo, blocks of " << kBlockSize
         << ", seed " << juce::String (kSeed) << ".\n"
         << "# name | FNV-1a digest of every output sample's bits | RMS left right | samples";
    for (int p : kProbes)
        text << " " << p;
    text << " (left right)\n"
         << "# Regenerate on purpose: BRYNDLE_UPDATE_REFERENCES=1 ctest --test-dir build -R Reference\n";
    for (const auto& [name, s] : results)
        text << name << " | " << s.digest << " | " << s.rms << " | " << s.probes << "\n";
    ASSERT_TRUE (juce::File (kReferenceFile).replaceWithText (text, false, false, "\n")) << kReferenceFile;
}

bool updating()
{
    const char* flag = std::getenv ("BRYNDLE_UPDATE_REFERENCES");
    return flag != nullptr && std::strcmp (flag, "") != 0 && std::strcmp (flag, "0") != 0;
}
} // namespace

TEST (ReferenceRenders, EveryAlgorithmAndFactoryPresetRendersAsStored)
{
#if defined(__GLIBC__)
    // Each render builds a fresh processor whose banks allocate and zero 54 MB.
    // Keeping freed blocks in the heap lets the next processor reuse them instead
    // of faulting in new pages, which makes this test over ten times faster.
    mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt (M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    presettest::TempHome home;
    const auto cases = renderCases();
    ASSERT_EQ (cases.size(), (size_t) (2 * brx::kNumAlgos + 50));

    std::vector<std::pair<std::string, Summary>> results;
    for (const auto& c : cases)
    {
        testhost::Host host (2, kRate, kBlockSize, false);
        c.setUp (host);
        testhost::seedAndPrepare (host, kSeed);
        results.emplace_back (c.name, render (host));
    }

    if (updating())
    {
        writeReferences (results);
        std::printf ("Reference renders written to %s\n", kReferenceFile);
        return;
    }

    const auto refs = readReferences();
    ASSERT_FALSE (refs.empty()) << "no reference data in " << kReferenceFile
                                << "; generate it with BRYNDLE_UPDATE_REFERENCES=1 ctest -R Reference";
    for (const auto& [name, actual] : results)
    {
        const auto it = refs.find (name);
        if (it == refs.end())
        {
            ADD_FAILURE() << "no reference for render \"" << name
                          << "\"; regenerate with BRYNDLE_UPDATE_REFERENCES=1 ctest -R Reference";
            continue;
        }
        const auto& expected = it->second;
        EXPECT_TRUE (actual == expected) << "render \"" << name << "\" differs from its reference\n"
                                         << "  digest   " << actual.digest << ", stored " << expected.digest << "\n"
                                         << "  RMS      " << actual.rms << ", stored " << expected.rms << "\n"
                                         << "  samples  " << actual.probes << "\n"
                                         << "  stored   " << expected.probes;
    }
    EXPECT_EQ (refs.size(), results.size()) << "the stored data holds renders that no longer exist";
}
