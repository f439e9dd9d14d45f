#include "UntrustedText.h"

#include <expat.h>

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if JUCE_MAC || JUCE_IOS
 #include <xlocale.h>
#endif

namespace bryndle
{
namespace
{
// Builds the element tree while expat reads. Children are collected per open
// element and attached when it closes, back to front with prepend, because
// JUCE's append walks the whole list of siblings every time.
struct TreeBuilder
{
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XML_Parser parser = nullptr;
    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    bool failed = false;

    void stop (bool failure)
    {
        failed = failed || failure;
        XML_StopParser (parser, XML_FALSE);
    }

    bool stopped() const { return failed || root != nullptr; }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if ((int) open.size() >= kMaxXmlDepth)
            return stop (true);

        Open item;
        item.element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int count = 0;
        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            if (++count > kMaxXmlAttributes)
                return stop (true);
            item.element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[i])),
                                        juce::String::fromUTF8 (attributes[i + 1]));
        }
        open.push_back (std::move (item));
    }

    void end()
    {
        if (open.empty())
            return stop (true);

        auto item = std::move (open.back());
        open.pop_back();
        for (auto it = item.children.rbegin(); it != item.children.rend(); ++it)
            item.element->prependChildElement (it->release());

        if (open.empty())
        {
            // Whatever follows the root element is ignored, as JUCE's own
            // reader does.
            root = std::move (item.element);
            stop (false);
        }
        else
        {
            open.back().children.push_back (std::move (item.element));
        }
    }
};

// Expat is C: no exception may unwind through it, so each callback catches
// everything and stops the parse as failed.
void XMLCALL onStartElement (void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& builder = *static_cast<TreeBuilder*> (userData);
    if (builder.stopped())
        return;
    try
    {
        builder.start (name, attributes);
    }
    catch (...)
    {
        builder.stop (true);
    }
}

void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    auto& builder = *static_cast<TreeBuilder*> (userData);
    if (builder.stopped())
        return;
    try
    {
        builder.end();
    }
    catch (...)
    {
        builder.stop (true);
    }
}

// No document type declaration is accepted, so no entity can ever be defined
// (no expansion bombs, no self-reference, no external resource).
void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<TreeBuilder*> (userData)->stop (true);
}

void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<TreeBuilder*> (userData)->stop (true);
}

bool isUtf16ByteOrderMark (const unsigned char* bytes, size_t size)
{
    return size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
}

// The length of the numeric character reference that starts at p with "&#",
// and in codePoint the character it names (0x110000 for any number beyond
// Unicode); 0 when no complete reference starts there.
size_t readCharacterReference (const unsigned char* p, const unsigned char* end, juce::uint32& codePoint)
{
    constexpr juce::uint32 beyondUnicode = 0x110000;
    auto* q = p + 2;
    const bool hex = q < end && *q == 'x';
    if (hex)
        ++q;
    const auto* digits = q;
    juce::uint32 value = 0;
    for (; q < end; ++q)
    {
        juce::uint32 digit = 0;
        if (*q >= '0' && *q <= '9')
            digit = (juce::uint32) (*q - '0');
        else if (hex && *q >= 'a' && *q <= 'f')
            digit = (juce::uint32) (*q - 'a' + 10);
        else if (hex && *q >= 'A' && *q <= 'F')
            digit = (juce::uint32) (*q - 'A' + 10);
        else
            break;
        value = std::min (value * (hex ? 16u : 10u) + digit, beyondUnicode);
    }
    if (q == digits || q >= end || *q != ';')
        return 0;
    codePoint = value;
    return (size_t) (q + 1 - p);
}

// The length of the entity reference ("&amp;") that starts at p, 0 when no
// complete one starts there. Only its shape is looked at; expat judges the name.
size_t readEntityReference (const unsigned char* p, const unsigned char* end)
{
    auto* q = p + 1;
    for (; q < end && *q != ';'; ++q)
        if (*q == '&' || *q == '#' || *q == '<' || *q == '>' || *q == '"' || *q == '\'' || *q <= ' ')
            return 0;
    return q < end && q > p + 1 ? (size_t) (q + 1 - p) : 0;
}

// Copies the text into out without the references to characters that XML 1.0
// cannot hold; false (and nothing copied) when it has none, the usual case.
//
// Only references that XML reads as references are dropped: those in the
// character data of the root element and in attribute values. In comments,
// CDATA sections and processing instructions "&#27;" is plain text, which the
// parser judges as it stands; taking it out there could end a comment early
// and bring to life an element written inside it. The walk gives up, leaving
// the rest as it is, at the first thing that is no reference where XML reads
// one (a bare ampersand, a reference before the root element, a document type
// declaration): the parser refuses such a text anyway, and a drop must never
// turn it into one that it accepts.
bool dropForbiddenReferences (const unsigned char* bytes, size_t size, std::string& out)
{
    enum class At
    {
        content,
        tag,
        value,
        comment,
        cdata,
        instruction
    };
    const auto* end = bytes + size;
    const auto startsWith = [end] (const unsigned char* p, const char* text)
    {
        const auto length = std::strlen (text);
        return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
    };

    auto at = At::content;
    unsigned char quote = 0;
    int depth = 0; // open elements
    bool endTag = false, afterSlash = false;
    const auto* copied = bytes;
    bool dropped = false;

    for (const auto* p = bytes; p < end;)
    {
        switch (at)
        {
            case At::comment:
            case At::cdata:
            case At::instruction:
            {
                const char* close = at == At::comment ? "-->" : (at == At::cdata ? "]]>" : "?>");
                if (startsWith (p, close))
                    at = At::content, p += std::strlen (close);
                else
                    ++p;
                continue;
            }
            case At::tag:
                if (*p == '"' || *p == '\'')
                {
                    quote = *p;
                    at = At::value;
                }
                else if (*p == '>')
                {
                    depth += endTag ? -1 : (afterSlash ? 0 : 1);
                    at = At::content;
                }
                afterSlash = *p == '/';
                ++p;
                continue;
            case At::value:
                if (*p == quote)
                {
                    at = At::tag;
                    ++p;
                    continue;
                }
                if (*p == '<')
                    p = end;
                break;
            case At::content:
                if (*p == '<')
                {
                    if (startsWith (p, "<!--"))
                        at = At::comment, p += 4;
                    else if (startsWith (p, "<![CDATA["))
                        at = At::cdata, p += 9;
                    else if (startsWith (p, "<?"))
                        at = At::instruction, p += 2;
                    else if (startsWith (p, "<!"))
                        p = end;
                    else
                    {
                        at = At::tag;
                        endTag = startsWith (p, "</");
                        afterSlash = false;
                        ++p;
                    }
                    continue;
                }
                if (*p == '&' && depth <= 0)
                    p = end;
                break;
        }

        if (p == end || *p != '&')
        {
            if (p != end)
                ++p;
            continue;
        }

        juce::uint32 codePoint = 0;
        const bool numeric = p + 1 < end && p[1] == '#';
        const auto length = numeric ? readCharacterReference (p, end, codePoint) : readEntityReference (p, end);
        if (length == 0)
            break;
        if (numeric && ! isXmlCharacter ((juce::juce_wchar) codePoint))
        {
            if (! dropped)
                out.reserve (size);
            out.append (reinterpret_cast<const char*> (copied), (size_t) (p - copied));
            copied = p + length;
            dropped = true;
        }
        p += length;
    }
    if (dropped)
        out.append (reinterpret_cast<const char*> (copied), (size_t) (end - copied));
    return dropped;
}

std::unique_ptr<juce::XmlElement> parse (const unsigned char* bytes, size_t size, bool utf16)
{
    std::string withoutForbidden;
    if (! utf16)
    {
        // The text ends at its first zero byte, as a JUCE string made from it would.
        if (const void* zero = std::memchr (bytes, 0, size))
            size = (size_t) (static_cast<const unsigned char*> (zero) - bytes);
        if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }
        // Leading white space before the declaration is tolerated, as JUCE's
        // reader tolerates it; XML itself would refuse it.
        while (size > 0 && (*bytes == ' ' || *bytes == '\t' || *bytes == '\r' || *bytes == '\n'))
        {
            ++bytes;
            --size;
        }
        if (dropForbiddenReferences (bytes, size, withoutForbidden))
        {
            bytes = reinterpret_cast<const unsigned char*> (withoutForbidden.data());
            size = withoutForbidden.size();
        }
    }

    // Expat reads in chunks of at most INT_MAX bytes; nothing of ours is near that.
    if (size > (size_t) std::numeric_limits<int>::max())
        return {};

    // The encoding given here overrides any the document declares.
    const auto parser = XML_ParserCreate (utf16 ? nullptr : "UTF-8");
    if (parser == nullptr)
        return {};

    TreeBuilder builder;
    builder.parser = parser;
    XML_SetUserData (parser, &builder);
    XML_SetElementHandler (parser, onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler (parser, onDoctype);
    XML_SetEntityDeclHandler (parser, onEntityDeclaration);
    XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser, reinterpret_cast<const char*> (bytes), (int) size, XML_TRUE);
    const bool stoppedAfterRoot = status == XML_STATUS_ERROR && XML_GetErrorCode (parser) == XML_ERROR_ABORTED;
    XML_ParserFree (parser);

    if (builder.failed || builder.root == nullptr || (status != XML_STATUS_OK && ! stoppedAfterRoot))
        return {};
    return std::move (builder.root);
}

juce::ValueTree buildTree (const juce::XmlElement& xml, int depth)
{
    // The parser keeps trees shallow; this keeps the walk bounded for any
    // element handed in.
    if (depth > kMaxXmlDepth)
        return {};

    juce::ValueTree tree { juce::Identifier (xml.getTagName()) };
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        tree.setProperty (juce::Identifier (xml.getAttributeName (i)), xml.getAttributeValue (i), nullptr);
    for (const auto* child : xml.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        auto childTree = buildTree (*child, depth + 1);
        if (! childTree.isValid())
            return {};
        tree.appendChild (childTree, nullptr);
    }
    return tree;
}

double readNumber (const char* text) noexcept
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr int maxSignificantDigits = 18; // 17 and one more for rounding

    auto isSpace = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };
    auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    auto lower = [] (char c) { return (char) (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); };

    while (isSpace (*text))
        ++text;

    // The digits are gathered exactly as JUCE gathers them, into a text that
    // the C library converts: so every text JUCE reads correctly reads the same.
    char buffer[40] = {};
    int w = 0;
    bool negative = false;
    if (*text == '-' || *text == '+')
    {
        negative = *text == '-';
        if (negative)
            buffer[w++] = '-';
        ++text;
    }

    if (lower (text[0]) == 'n')
        return text[1] != 0 && lower (text[1]) == 'a' && lower (text[2]) == 'n' ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    if (lower (text[0]) == 'i')
        return text[1] != 0 && lower (text[1]) == 'n' && lower (text[2]) == 'f' ? (negative ? -inf : inf) : 0.0;

    int significant = 0;
    long long extraExponent = 0;
    bool point = false, leadingZeros = false;
    for (;; ++text)
    {
        const char c = *text;
        if (isDigit (c))
        {
            if (point)
            {
                if (significant >= maxSignificantDigits)
                    continue;
            }
            else
            {
                if (significant >= maxSignificantDigits)
                {
                    ++extraExponent;
                    continue;
                }
                if (significant == 0 && c == '0')
                {
                    leadingZeros = true;
                    continue;
                }
            }
            buffer[w++] = c;
            ++significant;
        }
        else if (! point && c == '.')
        {
            buffer[w++] = '.';
            point = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && significant == 0)
        return 0.0;

    long long exponent = extraExponent;
    if (*text == 'e' || *text == 'E')
    {
        const char* p = text + 1;
        bool exponentNegative = false;
        if (*p == '-' || *p == '+')
            exponentNegative = *p++ == '-';
        // Saturates far beyond the double range instead of overflowing.
        long long written = 0;
        for (; isDigit (*p); ++p)
            if (written < 100000000)
                written = written * 10 + (*p - '0');
        exponent += exponentNegative ? -written : written;
    }

    if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
        return negative ? -0.0 : 0.0;
    if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        return negative ? -inf : inf;
    std::snprintf (buffer + w, sizeof (buffer) - (size_t) w, "e%d", (int) exponent);

#if JUCE_WINDOWS
    static _locale_t cLocale = _create_locale (LC_ALL, "C");
    return _strtod_l (buffer, nullptr, cLocale);
#else
    static locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (buffer, nullptr, cLocale);
#endif
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, TextEncoding encoding) noexcept
{
    if (data == nullptr || size == 0)
        return {};
    try
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        return parse (bytes, size, encoding == TextEncoding::utf8OrUtf16Bom && isUtf16ByteOrderMark (bytes, size));
    }
    catch (...)
    {
        return {};
    }
}

juce::ValueTree treeFromXml (const juce::XmlElement& xml) noexcept
{
    try
    {
        return buildTree (xml, 0);
    }
    catch (...)
    {
        return {};
    }
}

double readNumber (const juce::String& text) noexcept
{
    return readNumber (text.toRawUTF8());
}

double readNumber (const juce::var& value) noexcept
{
    if (value.isString())
        return readNumber (value.toString());
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
        return (double) value;
    return 0.0;
}

juce::String xmlSafeText (const juce::String& text)
{
    auto isClean = [] (juce::CharPointer_UTF8 t)
    {
        while (! t.isEmpty())
            if (! isXmlCharacter (t.getAndAdvance()))
                return false;
        return true;
    };
    if (isClean (text.getCharPointer()))
        return text;

    juce::String clean;
    clean.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (const auto c = t.getAndAdvance(); isXmlCharacter (c))
            clean += c;
    return clean;
}

float narrowToFloat (double value) noexcept
{
    if (value > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -(double) std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return (float) value;
}
} // namespace bryndle
