// Opening and closing the editor again and again while audio renders on one
// thread and a host automates every parameter on another. Run it under
// ThreadSanitizer to see races; here it must simply neither crash nor hang.
#include "EditorLiveSupport.h"

#include <atomic>
#include <thread>

TEST (EditorStress, OpenTickAndCloseAHundredTimesWhileAudioRunsAndTheHostAutomates)
{
    presettest::TempHome home;
    testhost::Host host;
    auto& fx = host.fx();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, passes { 0 };
    std::thread audio, automation;
    struct Joiner // stops both threads however the test ends
    {
        std::atomic<bool>& stop;
        std::thread &a, &b;
        ~Joiner()
        {
            stop = true;
            if (a.joinable())
                a.join();
            if (b.joinable())
                b.join();
        }
    } joiner { stop, audio, automation };

    audio = std::thread ([&] {
        juce::AudioBuffer<float> block (2, host.blockSize);
        juce::Random rng (7);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop.load(); ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, rng.nextFloat() - 0.5f);
            midi.clear();
            if (n % 16 == 0) // a freeze note held now and then, and a slice note
                midi.addEvent (juce::MidiMessage::noteOn (1, (n / 16) % 2 == 0 ? 5 : 40, (juce::uint8) 90), 0);
            else if (n % 16 == 8)
                midi.addEvent (juce::MidiMessage::noteOff (1, 5), 0);
            fx.processBlock (block, midi);
            blocks.fetch_add (1);
        }
    });

    // A host's automation: plain value changes on its own thread, no gestures.
    automation = std::thread ([&] {
        juce::Random rng (11);
        const auto params = fx.getParameters();
        while (! stop.load())
        {
            for (auto* p : params)
                p->setValueNotifyingHost (rng.nextFloat());
            passes.fetch_add (1);
            juce::Thread::sleep (1);
        }
    });

    juce::Image canvas (juce::Image::ARGB, 900, 620, true);
    for (int round = 0; round < 100; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (fx.createEditorIfNeeded());
        auto* ours = dynamic_cast<BryndleFXEditor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        auto& content = ours->content;

        content.selectSlot (round % 2);
        for (int t = 0; t < 4; ++t)
        {
            content.timerCallback();
            editortest::pumpMessages();
        }
        if (round % 4 == 0)
        {
            juce::Graphics g (canvas);
            ours->paintEntireComponent (g, false);
        }
        if (round % 3 == 0)
            content.sporeClicked();

        // Closing, as a wrapper closes: the processor forgets the editor, then it
        // goes, leaving the updates the automation posted meanwhile in the queue.
        fx.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (fx.getActiveEditor(), nullptr);
    }

    stop = true;
    audio.join();
    automation.join();
    editortest::pumpMessages();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (passes.load(), 0);
}
