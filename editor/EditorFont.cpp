#include "EditorFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bryndle
{
juce::Font editorFont (float heightPixels, const juce::String& style)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions (14.0f);
    if (style.isNotEmpty())
        options = options.withStyle (style);
    return juce::Font (options.withHeight (heightPixels));
#else
    // JUCE 7's Font (float) takes the height in pixels, the unit that
    // FontOptions::withHeight uses on JUCE 8, and names no typeface.
    juce::Font font (heightPixels);
    return style.isEmpty() ? font : font.withTypefaceStyle (style);
#endif
}

void installJapaneseCapableFace()
{
#if JUCE_LINUX && JUCE_MAJOR_VERSION < 8
    // JUCE 7 resolves every font's typeface through the process's default
    // look-and-feel, so the face must be set there, not on the editor's own.
    // Each plug-in binary carries its own JUCE, so no other plug-in is touched.
    static const juce::String face ("IPAGothic");
    static const bool installed = juce::Font::findAllTypefaceNames().contains (face);

    if (installed)
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (face);
#endif
}
} // namespace bryndle
