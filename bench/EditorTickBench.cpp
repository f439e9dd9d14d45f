// One editor tick as the message thread pays for it: the timer callback, then
// painting exactly the areas it asked to repaint (the visualizer, the meter and
// every dial whose drift mark moved), at window scale 1 and 2, while audio
// renders in real time on its own thread with drift at full depth. Ticks are
// spaced 33 ms apart, as the timer spaces them, so the drift moves as much
// between two ticks as it does in use.
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

class RealTimeAudio
{
public:
    explicit RealTimeAudio (BryndleFXProcessor& p) : fx (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~RealTimeAudio()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, kBlock);
        juce::MidiBuffer midi;
        juce::Random rng (3);
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * kBlock / kRate));
        auto next = std::chrono::steady_clock::now();
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    block.setSample (c, i, (rng.nextFloat() - 0.5f) * 0.8f);
            fx.processBlock (block, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    BryndleFXProcessor& fx;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void set (BryndleFXProcessor& fx, const juce::String& id, float value)
{
    auto* p = fx.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void editorTick (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    juce::ScopedJuceInitialiser_GUI init;
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    auto& fx = static_cast<BryndleFXProcessor&> (*plugin);
    fx.setRateAndBufferSizeDetails (kRate, kBlock);
    fx.prepareToPlay (kRate, kBlock);
    set (fx, "algorithm", 1.0f);   // GLUT: five dials that drift
    set (fx, "algorithm_b", 8.0f); // POOLS behind it
    set (fx, "drift", 1.0f);

    BryndleFXEditor editor (fx);
    editor.setSize (juce::roundToInt (900 * scale), juce::roundToInt (620 * scale));
    auto& content = editor.content;
    juce::Image canvas (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (canvas);
        editor.paintEntireComponent (g, false);
    }

    const juce::Identifier driftDelta { "driftDelta" };
    const auto dials = content.engineDialsFor (1);
    std::vector<juce::var> marks (dials.size());

    RealTimeAudio audio (fx);
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // let the buffers fill

    int dialRepaints = 0;
    double callbackSeconds = 0.0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < dials.size(); ++i)
            marks[i] = dials[i]->slider.getProperties()[driftDelta];

        const auto start = juce::Time::getHighResolutionTicks();
        content.timerCallback();
        callbackSeconds += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

        juce::RectangleList<int> dirty;
        for (juce::Component* c : { (juce::Component*) &content.visualizer, (juce::Component*) &content.meter })
            dirty.add (editor.getLocalArea (c, c->getLocalBounds()));
        for (size_t i = 0; i < dials.size(); ++i)
        {
            auto& slider = dials[i]->slider;
            if (slider.getProperties()[driftDelta] != marks[i])
            {
                dirty.add (editor.getLocalArea (&slider, slider.getLocalBounds()));
                ++dialRepaints;
            }
        }

        juce::Graphics g (canvas);
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (1, 1));

        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        state.ResumeTiming();
    }

    // The callback's own share; the rest of a tick's time is painting.
    state.counters["callbackMs"] = 1000.0 * callbackSeconds / (double) state.iterations();
    state.counters["dialRepaintsPerTick"] = (double) dialRepaints / (double) state.iterations();
    state.SetLabel ("scale " + std::to_string ((int) scale));
}
} // namespace

BENCHMARK (editorTick)->Arg (1)->Arg (2)->Iterations (200)->UseRealTime()->Unit (benchmark::kMillisecond);
