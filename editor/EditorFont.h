#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bryndle
{
// Every editor font: the default sans-serif typeface at a height in pixels, with
// an optional style name ("Bold", "Light"). JUCE 8 builds it from FontOptions
// (created at height 14, then given the final height); JUCE 7 has no FontOptions
// and uses the equivalent Font constructor.
juce::Font editorFont (float heightPixels, const juce::String& style = {});

// On Linux with JUCE 7 the default sans-serif face has no Japanese glyphs, and a
// face never borrows a glyph it lacks from another. This makes the default
// sans-serif typeface, in every style, one that takes each character from the
// first of the editor's faces that has it (see EditorFont.cpp). Does nothing
// elsewhere, or when none of those faces is installed. Safe to call often.
// The change is process-wide (it replaces the default look-and-feel, through
// which every font finds its typeface, the tooltip window's and menus' too). The
// editor calls it as it starts; a program that draws editor parts without an
// editor calls it itself, before it draws or measures any text.
void installEditorFaces();
} // namespace bryndle
