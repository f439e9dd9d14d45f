#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bryndle
{
// Every editor font: the default sans-serif typeface at a height in pixels, with
// an optional style name ("Bold", "Light"). JUCE 8 builds it from FontOptions
// (created at height 14, then given the final height); JUCE 7 has no FontOptions
// and uses the equivalent Font constructor.
juce::Font editorFont (float heightPixels, const juce::String& style = {});

// On Linux with JUCE 7 the default sans-serif face has no Japanese glyphs and
// there is no glyph fallback: point the process's default look-and-feel at an
// installed Japanese-capable face. Does nothing elsewhere. Safe to call often.
void installJapaneseCapableFace();
} // namespace bryndle
