// The visualizer and the level meter paint exactly the same pixels as the
// straightforward drawing they were first written with. The digests below were
// taken from that drawing; any shortcut in the painting code must keep every
// byte of every image, at scale 1 and 2, over a transparent and an opaque
// canvas (cached layers and blits round differently at partly covered pixels).
#include "EditorFont.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace
{
struct PaintIdentity : ::testing::Test
{
    PaintIdentity() { bryndle::installEditorFaces(); } // as the editor does

    juce::ScopedJuceInitialiser_GUI gui;
};

// FNV-1a over the raw (premultiplied) bytes of every pixel.
juce::uint64 digest (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* line = data.getLinePointer (y);
        for (int i = 0; i < data.width * data.pixelStride; ++i)
            hash = (hash ^ line[i]) * 0x100000001b3ull;
    }
    return hash;
}

// The component is painted at the origin, as a window paints it at its place.
juce::uint64 paintDigest (juce::Component& c, int scale, bool opaque, juce::Point<int> origin)
{
    juce::Image image (juce::Image::ARGB, (origin.x + c.getWidth()) * scale, (origin.y + c.getHeight()) * scale, true);
    juce::Graphics g (image);
    if (opaque)
        g.fillAll (kc::bg);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setOrigin (origin);
    c.paintEntireComponent (g, false);
    return digest (image);
}

void busy (bryndle::VisState& s)
{
    for (int b = 0; b < bryndle::kWaveBins; ++b)
        s.wave[b] = 0.15f + 0.7f * std::abs (std::sin (0.09f * (float) b));
    s.head0 = 0.42f;
    for (int k = 0; k < bryndle::kNumHeads; ++k)
        s.heads[k] = 0.1f + 0.11f * (float) k;
    s.regionStart = 0.3f;
    s.regionLength = 0.5f;
    s.numSlices = 8;
    s.activeSlice = 3;
    s.level = 1.0f;
}

// Digests in the order: scale 1 transparent, scale 1 opaque, scale 2 transparent, scale 2 opaque.
using Digests = std::array<juce::uint64, 4>;

void expectSameDigests (juce::Component& c, const char* name, const Digests& expected, juce::Point<int> origin = {})
{
    int i = 0;
    for (int scale : { 1, 2 })
        for (bool opaque : { false, true })
        {
            const auto actual = paintDigest (c, scale, opaque, origin);
            EXPECT_EQ (actual, expected[(size_t) i])
                << name << ", scale " << scale << (opaque ? ", opaque" : ", transparent") << ": 0x"
                << juce::String::toHexString ((juce::int64) actual);
            ++i;
        }
}
} // namespace

TEST_F (PaintIdentity, VisualizerStates)
{
    struct Case
    {
        const char* name;
        std::function<void (Visualizer&, bryndle::VisState&)> set;
        Digests expected;
    };

    const Case cases[] {
        { "no source, notice and caption",
          [] (Visualizer& v, bryndle::VisState&) { v.source = nullptr; v.notice = "No algorithm"; v.caption = "Slot B"; v.clock = 0.0f; },
          { 0x5ad54df2508c8562ull, 0x305bc44c320c47a5ull, 0xfb91d2d402e7e398ull, 0xba44a4d0d7f3da5eull } },
        { "busy",
          [] (Visualizer& v, bryndle::VisState& s) { busy (s); v.caption = "Granular clouds"; v.clock = 3.7f; },
          { 0x936320fd2c3c05ull, 0x59522f77c30694fcull, 0x14db8ce76abdef1cull, 0xc07573495e3b6dabull } },
        { "busy, frozen",
          [] (Visualizer& v, bryndle::VisState& s) { busy (s); v.frozen = true; v.caption = "Granular clouds"; v.clock = 3.7f; },
          { 0xc49f690e36237203ull, 0x5409afd914418d5aull, 0x5f3263ab9911b004ull, 0x1fcf4dd52d3226bdull } },
        { "busy, late clock",
          [] (Visualizer& v, bryndle::VisState& s) { busy (s); s.level = 0.37f; v.clock = 1234.567f; },
          { 0x44d2b9f31e3f986bull, 0x4d8bca9a2ff73c74ull, 0xe7356b6a8eef9d40ull, 0x19756c992f0af381ull } },
        { "empty waveform, wrapped region",
          [] (Visualizer& v, bryndle::VisState& s) { s.regionStart = 0.8f; s.regionLength = 0.4f; s.head0 = 0.1f; v.clock = 0.5f; },
          { 0x3e0c3df0c34afa8eull, 0xb449041834ed9677ull, 0x740613e7b1e437c7ull, 0x70626fb81b2c8fdcull } },
        { "frozen without source",
          [] (Visualizer& v, bryndle::VisState&) { v.source = nullptr; v.frozen = true; v.clock = 77.0f; },
          { 0x709090bf051fcce4ull, 0xbce3e676251c5907ull, 0x386faf155a816fcdull, 0xc6e41d0d523b7ef7ull } },
    };

    for (const auto& c : cases)
    {
        bryndle::VisState state;
        Visualizer vis;
        vis.setSize (820, 186);
        vis.source = &state;
        c.set (vis, state);
        expectSameDigests (vis, c.name, c.expected);
    }
}

TEST_F (PaintIdentity, VisualizerOddSize)
{
    // A size whose gradient rows and rounded corners fall between pixels.
    bryndle::VisState state;
    busy (state);
    Visualizer vis;
    vis.setBounds (0, 0, 333, 97);
    vis.source = &state;
    vis.frozen = true;
    vis.clock = 9.1f;
    expectSameDigests (vis, "odd size", { 0x422987f46914e787ull, 0x74c1d0e756fb1c3bull, 0x18c6543bc0837269ull, 0xe81b8df0d3a43fbaull });
}

TEST_F (PaintIdentity, VisualizerAtItsPlaceInTheWindow)
{
    // Gradients and cached layers are computed in device pixels, so the
    // component's offset in the window must not change a pixel either.
    bryndle::VisState state;
    busy (state);
    Visualizer vis;
    vis.setSize (820, 186);
    vis.source = &state;
    vis.clock = 2.0f;
    expectSameDigests (vis, "offset", { 0x7db1fce9508c1e95ull, 0xf1da98a4f1b306d6ull, 0xa6f29588a7ad8214ull, 0x14596e906a8f98ddull }, { 14, 263 });
    vis.frozen = true;
    expectSameDigests (vis, "offset, frozen", { 0x9d0a50706602ef17ull, 0x92a9fb6ad4c73b66ull, 0x9d7b4619480e4fdfull, 0x75c2def627d4e250ull }, { 7, 331 });
}

TEST_F (PaintIdentity, LevelMeterStates)
{
    LevelMeter meter;
    meter.setSize (40, 186);
    expectSameDigests (meter, "silent meter", { 0x34eabf9f98fde861ull, 0xd383724eee7f9f36ull, 0x261a81d4d1f49e91ull, 0x85e42c5caa33ada1ull });

    meter.level[0] = 0.7f;
    meter.level[1] = 0.5f;
    meter.peakHold[0] = 0.96f;
    meter.peakHold[1] = 0.6f;
    meter.osc = meter.lim = true;
    expectSameDigests (meter, "busy meter", { 0x9fb86d50d27c80b7ull, 0x3898ecef17680aa8ull, 0xd9076d8a5a926b3eull, 0x2070d43b41c66312ull });
}
