// Real-time factor of the whole plug-in: CPU seconds per second of 48 kHz stereo
// audio rendered in 512-sample blocks. The "rtf" counter is the figure to read.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace
{
// CPU seconds this thread has used: unlike the wall clock, it does not count the
// time the shared machine gave to another process in the middle of a block.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Plugin
{
    juce::ScopedJuceInitialiser_GUI init;
    std::unique_ptr<juce::AudioProcessor> fx { createPluginFilter() };

    Plugin()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        fx->setBusesLayout (layout);
        fx->setRateAndBufferSizeDetails (kRate, kBlock);
        fx->prepareToPlay (kRate, kBlock);
    }

    void set (const juce::String& id, float value)
    {
        auto* p = static_cast<BryndleFXProcessor&> (*fx).apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

void run (benchmark::State& state, Plugin& plugin)
{
    juce::AudioBuffer<float> input (2, kBlock), block (2, kBlock);
    juce::Random rng (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            input.setSample (c, i, (rng.nextFloat() - 0.5f) * 0.5f);
    juce::MidiBuffer midi;

    // Fill the buffers first, so every algorithm plays real material.
    for (int i = 0; i < 1000; ++i)
    {
        block.makeCopyOf (input, true);
        plugin.fx->processBlock (block, midi);
    }

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        plugin.fx->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter ((double) kBlock / kRate,
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    // The slowest single block of two seconds more audio, as a share of the
    // block's real-time budget (10.7 ms at 48 kHz): a dropout comes from the
    // worst block, not the mean. Timed apart, so the clock reads cost the
    // real-time factor nothing.
    double worstSeconds = 0.0;
    for (int i = 0; i < 200; ++i)
    {
        block.makeCopyOf (input, true);
        const double start = threadSeconds();
        plugin.fx->processBlock (block, midi);
        worstSeconds = std::max (worstSeconds, threadSeconds() - start);
    }
    state.counters["worst"] = worstSeconds / ((double) kBlock / kRate);
}

void slotA (benchmark::State& state)
{
    Plugin plugin;
    plugin.set ("algorithm", (float) state.range (0));
    state.SetLabel (brx::kAlgos[state.range (0)].shortName);
    run (state, plugin);
}

void slotsAB (benchmark::State& state)
{
    Plugin plugin;
    plugin.set ("algorithm", (float) state.range (0));
    plugin.set ("algorithm_b", (float) state.range (1) + 1.0f);
    state.SetLabel ((juce::String (brx::kAlgos[state.range (0)].shortName) + " + " + brx::kAlgos[state.range (1)].shortName).toStdString());
    run (state, plugin);
}

void glutDense (benchmark::State& state)
{
    Plugin plugin;
    plugin.set ("algorithm", 1.0f);
    plugin.set ("glut_density", 50.0f);
    plugin.set ("glut_size", 500.0f);
    state.SetLabel ("GLUT density 50, size 500 ms");
    run (state, plugin);
}
} // namespace

BENCHMARK (slotA)->DenseRange (0, 10)->Unit (benchmark::kMicrosecond);
BENCHMARK (glutDense)->Unit (benchmark::kMicrosecond);
BENCHMARK (slotsAB)->ArgsProduct ({ benchmark::CreateDenseRange (0, 10, 1), benchmark::CreateDenseRange (0, 10, 1) })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
