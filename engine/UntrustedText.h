#pragma once

// The one way into the plug-in for text that someone else wrote: host state
// chunks and preset files. Nothing here can hang, recurse without bound, read
// outside its input or let an exception escape.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

namespace bryndle
{
enum class TextEncoding
{
    utf8,          // host chunks: UTF-8 only
    utf8OrUtf16Bom // files: UTF-8, or UTF-16 when the text starts with its byte-order mark
};

// Deeper than any document of ours, shallow enough for every recursive walk
// over the result (trees, XML writing) to stay far from the stack's end.
constexpr int kMaxXmlDepth = 64;
// More attributes than any of our elements carry; each one added to a JUCE
// element or tree costs a walk over the others.
constexpr int kMaxXmlAttributes = 1024;

// Parses well-formed XML into an element tree. The 8-bit text ends at its
// first zero byte. Refused (nullptr): malformed text, invalid UTF-8, a
// document type declaration (so no entity is ever defined), nesting deeper
// than kMaxXmlDepth, an element with more than kMaxXmlAttributes attributes.
// Text content, comments and processing instructions are dropped; anything
// after the root element's end is ignored. In UTF-8 text, a numeric character
// reference to a character that XML 1.0 cannot hold ("&#27;") is dropped
// before parsing where XML reads references (attribute values, the root's
// character data): JUCE's writer put such references into chunks and presets
// whose names held control characters, and those must still load. Elsewhere
// (comments, CDATA sections, processing instructions) such text stays as it is.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, TextEncoding encoding) noexcept;

// A value tree of an element: type from the tag, every attribute a text
// property exactly as written (no "base64:" decoding), children in order.
// Invalid when building fails (out of memory).
juce::ValueTree treeFromXml (const juce::XmlElement& xml) noexcept;

// Reads a number from the start of a text the way juce::String::getDoubleValue
// does for every ordinary text (white space skipped, optional sign, the words
// "nan" and "inf", digits with one decimal point and an exponent, reading
// stops at the first character that cannot continue the number, no number
// reads as 0), but an exponent of any length cannot overflow: it reads as
// infinity or zero, as the number's true value would.
double readNumber (const juce::String& text) noexcept;
// The same for a value of a tree: text goes through readNumber, numbers are
// taken as they are, anything else reads as 0.
double readNumber (const juce::var& value) noexcept;

// Whether XML 1.0 can hold this character, in text or as a reference: tab,
// line feed, carriage return, and the rest of Unicode but the other control
// characters, the surrogates, U+FFFE and U+FFFF.
constexpr bool isXmlCharacter (juce::juce_wchar c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

// The text without the characters XML 1.0 cannot hold, so that what JUCE's
// writer makes of it reads back. Anything else, white space included, stays.
juce::String xmlSafeText (const juce::String& text);

// double to float without undefined behaviour: beyond the float range gives
// an infinity of the same sign, NaN stays NaN.
float narrowToFloat (double value) noexcept;
} // namespace bryndle
