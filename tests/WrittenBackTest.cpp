// What the plug-in accepts it must write back so that it reads again, and a
// save must either leave a listed preset in the preset folder or say why not.
#include "PresetTestSupport.h"
#include "UntrustedText.h"

#include <gtest/gtest.h>

namespace
{
using testhost::makeChunk;

juce::String paramsChunk (const juce::String& rootAttributes, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS" + rootAttributes + ">" + body + "</PARAMS>";
}
} // namespace

// A character reference to what XML cannot hold is dropped only where XML
// reads references; elsewhere it is text like any other, and a text that is no
// XML stays refused.
TEST (WrittenBack, ReferencesAreDroppedOnlyWhereXmlReadsThem)
{
    const auto mix = presettest::param ("mix", "0.61");
    const struct
    {
        const char* what;
        juce::String xml;
        float mixAfter; // 0: refused, the old value 0.5 stays
    } cases[] = {
        { "in an attribute", paramsChunk (" stateVersion=\"2\" presetName=\"a&#27;b\"", mix), 0.61f },
        { "in character data", paramsChunk (" stateVersion=\"2\"", "x&#27;y" + mix), 0.61f },
        { "in a comment", paramsChunk (" stateVersion=\"2\"", "<!-- -&#27;- -->" + mix), 0.61f },
        { "in a CDATA section", paramsChunk (" stateVersion=\"2\"", "<![CDATA[ ]&#27;]> ]]>" + mix), 0.61f },
        { "in a processing instruction", paramsChunk (" stateVersion=\"2\"", "<?note &#27;?>" + mix), 0.61f },
        { "in a comment before the root", "<!-- &#27; --><PARAMS stateVersion=\"2\">" + mix + "</PARAMS>", 0.61f },
        { "a comment that a dropped reference would end early",
          paramsChunk (" stateVersion=\"2\"", mix + "<!-- -&#27;-> " + presettest::param ("mix", "0.9") + " -->"), 0.61f },
        { "a bare ampersand that a dropped reference would complete",
          paramsChunk (" stateVersion=\"2\" presetName=\"&&#27;#38;\"", mix), 0.0f },
        { "a reference before the root", "&#27;<PARAMS stateVersion=\"2\">" + mix + "</PARAMS>", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testhost::Host host;
        host.set ("mix", 0.5f);
        host.restore (makeChunk (c.xml));
        EXPECT_FLOAT_EQ (host.get ("mix"), c.mixAfter > 0.0f ? c.mixAfter : 0.5f);
    }
}
