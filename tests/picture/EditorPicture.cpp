// Renders the editor at scale 1 into a PNG, as the README shows it: the factory
// preset "Spore Drift" applied and a few seconds of plucked tones run through it,
// so the visualizer holds a recorded waveform and the meters show levels.
//
//   build/tests/BryndleEditorPicture docs/editor.png
#include "PluginEditor.h"
#include "PresetTestSupport.h"
#include "TestHost.h"

#include <cmath>
#include <iostream>

namespace
{
// A plucked tone every half second, rising through a minor pentatonic scale.
void fillTones (juce::AudioBuffer<float>& block, juce::int64 startSample, double rate)
{
    static const double semitones[] = { 0, 3, 5, 7, 10, 12, 10, 7 };
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto n = startSample + i;
        const auto note = (int) (n / (juce::int64) (rate / 2));
        const double t = (double) (n % (juce::int64) (rate / 2)) / rate;
        const double hz = 220.0 * std::pow (2.0, semitones[note % 8] / 12.0);
        const auto v = (float) (0.5 * std::exp (-5.0 * t) * std::sin (juce::MathConstants<double>::twoPi * hz * t));
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample (c, i, v);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs/editor.png");

    presettest::TempHome home; // no user presets or settings of this machine
    testhost::Host host;
    auto& fx = host.fx();
    auto& presets = fx.presetManager;
    int index = -1;
    for (int i = 0; i < presets.presets.size(); ++i)
        if (presets.presets[i].name == "Spore Drift")
            index = i;
    if (index < 0)
    {
        std::cerr << "factory preset \"Spore Drift\" not found\n";
        return 1;
    }
    presets.applyPreset (index);
    fx.setRootProperty ("uiScale", 1.0);

    juce::AudioBuffer<float> block (2, host.blockSize);
    juce::int64 position = 0;
    auto renderBlock = [&]
    {
        fillTones (block, position, host.sampleRate);
        host.render (block);
        position += block.getNumSamples();
    };
    while (position < (juce::int64) (4.0 * host.sampleRate))
        renderBlock();

    BryndleFXEditor editor (fx);
    // The timer does not run off screen: tick it, a block of audio per tick.
    for (int i = 0; i < 40; ++i)
    {
        renderBlock();
        editor.content.timerCallback();
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
