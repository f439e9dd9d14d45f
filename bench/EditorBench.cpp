// Painting cost of the editor's animated panels, which repaint 30 times a second
// on the host's message thread: the visualizer with a busy display block plus the
// level meter, into images at scale 1 (820 x 186 and 40 x 186) and scale 2.
// The time per iteration is the time per frame.
#include "AlgoTable.h"
#include "EditorFont.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void editorPanels (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    const bool frozen = state.range (1) != 0;

    juce::ScopedJuceInitialiser_GUI gui;
    bryndle::installEditorFaces(); // as the editor does

    bryndle::VisState block;
    for (int b = 0; b < bryndle::kWaveBins; ++b)
        block.wave[b] = 0.15f + 0.7f * std::abs (std::sin (0.09f * (float) b));
    block.head0 = 0.42f;
    for (int k = 0; k < bryndle::kNumHeads; ++k)
        block.heads[k] = 0.1f + 0.11f * (float) k;
    block.regionStart = 0.7f;
    block.regionLength = 0.5f;
    block.numSlices = 8;
    block.activeSlice = 3;
    block.level = 1.0f;

    Visualizer vis;
    vis.setSize (820, 186);
    vis.source = &block;
    vis.frozen = frozen;
    vis.caption = juce::String::fromUTF8 (brx::kAlgos[1].tooltip);

    LevelMeter meter;
    meter.setSize (40, 186);
    meter.level[0] = 0.7f;
    meter.level[1] = 0.5f;
    meter.peakHold[0] = 0.96f;
    meter.peakHold[1] = 0.6f;
    meter.osc = meter.lim = true;

    juce::Image visImage (juce::Image::ARGB, (int) (820 * scale), (int) (186 * scale), true);
    juce::Image meterImage (juce::Image::ARGB, (int) (40 * scale), (int) (186 * scale), true);

    const auto paintInto = [scale] (juce::Image& image, juce::Component& c)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, false);
    };

    // The first paint scans the fonts and caches the glyphs; a host's editor has
    // done that long before its steady repaints.
    paintInto (visImage, vis);
    paintInto (meterImage, meter);

    for (auto _ : state)
    {
        vis.clock += 1.0f / 30.0f;
        paintInto (visImage, vis);
        paintInto (meterImage, meter);
        benchmark::DoNotOptimize (visImage.getPixelAt (410, 93));
    }
}
} // namespace

BENCHMARK (editorPanels)->ArgNames ({ "scale", "frozen" })->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
