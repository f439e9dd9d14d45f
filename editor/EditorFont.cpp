#include "EditorFont.h"

namespace bryndle
{
juce::Font editorFont (float heightPixels, const juce::String& style)
{
    juce::ignoreUnused (style);
    return juce::Font (heightPixels); // stub: filled in with the drawing layer
}

void installJapaneseCapableFace() {}
} // namespace bryndle
