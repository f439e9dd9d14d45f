#include "EditorFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <vector>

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

#if JUCE_LINUX && JUCE_MAJOR_VERSION < 8
namespace
{
// Where each character is looked for, in this order. "M PLUS 1" comes in real
// weights (Light, Regular, Bold and more), with proportional Latin letters and the
// kana and common kanji; it lacks a few characters the editor shows (the arrow in
// "A→B") and rarer kanji a user may give a preset. IPAPGothic, one weight only,
// has those.
const char* const kFaceChain[] { "M PLUS 1", "IPAPGothic" };

// A noncharacter: no face maps it, so every face draws its missing-glyph shape.
constexpr int kNoCharacter = 0xFFFF;

// A full-width ideograph is one em wide in every Japanese face, so its advance
// gives a face's em in JUCE's units (fractions of the font height).
constexpr juce::juce_wchar kEmProbe = 0x4E00;

// The em takes this share of the font height, as in common sans faces (on Debian
// the framework's own default, DejaVu Sans, has 1 / 1.164). M PLUS 1's own line
// box is 1.448 em high, which would draw every text a sixth smaller than that.
constexpr float kEmShare = 1.0f / 1.2f;

// One style of the editor's face: each glyph comes from the first face of the
// chain that has it, every face drawn at the same em size on one baseline (the
// first face's ascent).
class ChainedTypeface final : public juce::CustomTypeface
{
public:
    ChainedTypeface (const juce::StringArray& families, const juce::String& styleName)
    {
        for (const auto& family : families)
        {
            Link link;
            link.face = juce::Typeface::createSystemTypefaceFor (juce::Font (family, styleName, 10.0f));
            link.face->getOutlineForGlyph (kNoCharacter, link.missing);
            if (has (link, kEmProbe))
                link.scale = kEmShare / advance (*link.face, kEmProbe);
            links.push_back (link);
        }

        setCharacteristics (families[0], styleName, links.front().face->getAscent(), L' ');
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        // A character that no face has draws as the first face's missing-glyph box.
        const auto found = std::find_if (links.begin(), links.end(), [c] (const Link& link) { return has (link, c); });
        const auto& link = found != links.end() ? *found : links.front();

        juce::Path shape;
        link.face->getOutlineForGlyph ((int) c, shape);
        shape.applyTransform (juce::AffineTransform::scale (link.scale));
        addGlyph (c, shape, advance (*link.face, c) * link.scale);
        return true;
    }

private:
    struct Link
    {
        juce::Typeface::Ptr face;
        juce::Path missing;
        float scale = 1.0f;
    };

    static bool has (const Link& link, juce::juce_wchar c)
    {
        juce::Path shape;
        return link.face->getOutlineForGlyph ((int) c, shape) && shape != link.missing;
    }

    static float advance (juce::Typeface& face, juce::juce_wchar c)
    {
        return face.getStringWidth (juce::String::charToString (c));
    }

    std::vector<Link> links;
};

// JUCE 7 asks the process's default look-and-feel for the typeface of every
// font, so this one becomes the default: the framework's own look in every other
// respect, the chain for the default sans-serif typeface. It lives as long as the
// framework's GUI (deleted at its shutdown, before the desktop that holds it).
class EditorFaces final : public juce::LookAndFeel_V4, private juce::DeletedAtShutdown
{
public:
    static void install()
    {
        static const auto families = []
        {
            juce::StringArray installed;
            const auto all = juce::Font::findAllTypefaceNames();
            for (auto* family : kFaceChain)
                if (all.contains (family))
                    installed.add (family);
            return installed;
        }();

        if (families.isEmpty())
            return;

        juce::Desktop::getInstance(); // before this object, so deleted after it
        if (current == nullptr)
            current = new EditorFaces (families);
        if (&juce::LookAndFeel::getDefaultLookAndFeel() != current)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (current);
            // Typefaces found before (through the framework's own default) are cached.
            juce::Typeface::clearTypefaceCache();
        }
    }

    ~EditorFaces() override { current = nullptr; }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
            return juce::LookAndFeel_V4::getTypefaceForFont (font);

        const juce::ScopedLock lock (styleLock);
        auto& face = styles[font.getTypefaceStyle()];
        if (face == nullptr)
            face = new ChainedTypeface (families, font.getTypefaceStyle());
        return face;
    }

private:
    explicit EditorFaces (const juce::StringArray& f) : families (f) {}

    static inline EditorFaces* current = nullptr;

    const juce::StringArray families;
    juce::CriticalSection styleLock;
    std::map<juce::String, juce::Typeface::Ptr> styles;
};
} // namespace
#endif

void installEditorFaces()
{
#if JUCE_LINUX && JUCE_MAJOR_VERSION < 8
    EditorFaces::install();
#endif
}
} // namespace bryndle
