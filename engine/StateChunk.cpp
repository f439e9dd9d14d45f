// The host state chunk: the parameter tree as XML inside JUCE's binary wrapper,
// with the migration of first-release states.
#include "ProcessorInternals.h"
#include "UntrustedText.h"

namespace
{
const juce::Identifier kUiScale { "uiScale" };
const juce::Identifier kWetOnlyLock { "wetOnlyLock" };

// "VC2!" read as a little-endian number: the mark of JUCE's XML state wrapper.
constexpr juce::uint32 kChunkMagic = 0x21324356;

// The wrapper's checks (size, mark, a positive length, the text cut to the
// bytes present), with the text read by the untrusted-text reader rather
// than JUCE's own XML parser.
std::unique_ptr<juce::XmlElement> readChunkXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != kChunkMagic)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length < 1)
        return {};
    return bryndle::parseUntrustedXml (juce::addBytesToPointer (data, 8), (size_t) juce::jmin (sizeInBytes - 8, length),
                                       bryndle::TextEncoding::utf8);
}

// A text that XML 1.0 cannot hold would be written as a character reference
// that the reader refuses, and with it the whole chunk: the session would
// come back with none of its settings. Names are cleaned where they are set;
// this keeps the chunk readable whatever reached the tree.
void makeXmlSafe (juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        if (! value.isString())
            continue;
        const auto text = value.toString();
        if (const auto clean = bryndle::xmlSafeText (text); clean != text)
            tree.setProperty (name, clean, nullptr);
    }
    for (auto child : tree)
        makeXmlSafe (child);
}

// A restored chunk may bring elements with as many attributes as the reader
// takes; the properties the system adds afterwards ("stateVersion" on every
// save, "presetName", "uiScale" and "wetOnlyLock" on the root, "value" on a
// parameter's child) would then make a chunk that the reader refuses, and the
// session would reopen without its settings. Foreign properties, which
// nothing reads, give way from the last one on until the element fits again.
void fitReaderLimits (juce::ValueTree& tree, bool isRoot)
{
    static const juce::Array<juce::Identifier> rootOwn { bryndle::kStateVersionProperty, kUiScale, "presetName", kWetOnlyLock };
    static const juce::Array<juce::Identifier> childOwn { "id", "value" };
    const auto isOwn = [isRoot] (const juce::Identifier& name) { return (isRoot ? rootOwn : childOwn).contains (name); };
    for (int i = tree.getNumProperties(); --i >= 0 && tree.getNumProperties() > bryndle::kMaxXmlAttributes;)
        if (const auto name = tree.getPropertyName (i); ! isOwn (name))
            tree.removeProperty (name, nullptr);
    for (auto child : tree)
        fitReaderLimits (child, false);
}

// The migration's write into a restored tree before it goes live.
void setParamValueInTree (juce::ValueTree& tree, const juce::String& id, float value)
{
    BryndleFXProcessor::setParamInTree (tree, id, value);
}
} // namespace

void BryndleFXProcessor::setParamInTree (juce::ValueTree& tree, const juce::String& id, float value)
{
    auto child = tree.getChildWithProperty ("id", id);
    if (! child.isValid())
    {
        child = juce::ValueTree ("PARAM");
        child.setProperty ("id", id, nullptr);
        tree.appendChild (child, nullptr);
    }
    child.setProperty ("value", (double) value, nullptr);
}

juce::var BryndleFXProcessor::getRootProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (stateLock);
    return apvts.state.getProperty (name);
}

void BryndleFXProcessor::setRootProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}

juce::ValueTree BryndleFXProcessor::copyStateForWriting()
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = apvts.copyState();
    }

    // A host can set a parameter to NaN or infinity (a broken automation
    // curve), and the framework keeps it: written, such a value would reopen
    // as whatever a reader makes of it (and the framework's number writer
    // cannot even format a NaN). It is written as the parameter's default.
    // A value beyond the range, which a restored chunk can leave in the tree
    // while the parameter holds its limit, is written as that limit. Values
    // already in range are left as they are, to the last digit.
    for (auto child : copy)
    {
        auto* param = apvts.getParameter (child.getProperty ("id").toString());
        if (param == nullptr || ! child.hasProperty ("value"))
            continue;
        const auto value = bryndle::readNumber (child.getProperty ("value"));
        const auto& range = param->getNormalisableRange();
        const auto written = std::isfinite (value) ? juce::jlimit ((double) range.start, (double) range.end, value)
                                                   : (double) param->convertFrom0to1 (param->getDefaultValue());
        if (written != value)
            child.setProperty ("value", written, nullptr);
    }
    return copy;
}

void BryndleFXProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = copyStateForWriting();
    copy.setProperty (bryndle::kStateVersionProperty, bryndle::kStateVersion, nullptr);
    makeXmlSafe (copy);
    fitReaderLimits (copy, true);
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void BryndleFXProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Nothing a host hands in may throw back across the plug-in boundary; a
    // chunk that fails anywhere before the swap changes nothing.
    try
    {
        const auto xml = readChunkXml (data, sizeInBytes);
        if (xml == nullptr)
            return;

        // A preset, an A/B switch or another restore may be replacing the live
        // tree on another thread right now.
        juce::Identifier liveType;
        {
            const juce::ScopedLock sl (stateLock);
            liveType = apvts.state.getType();
        }
        if (! xml->getTagName().equalsIgnoreCase (liveType.toString()))
            return;

        auto tree = bryndle::treeFromXml (*xml);
        if (! tree.isValid())
            return;

        if (! tree.hasProperty (bryndle::kStateVersionProperty))
        {
            // A first-release state kept its filter settings across algorithms that
            // now expect the neutral filter; reset them unless it ran RPLS.
            const auto algo = tree.getChildWithProperty ("id", "algorithm");
            if (algo.isValid())
            {
                // Only whether the value truncates to 0 matters; clamped first,
                // since a float beyond the int range has no int.
                const auto value = bryndle::narrowToFloat (bryndle::readNumber (algo.getProperty ("value")));
                if (std::isfinite (value) && (int) juce::jlimit (-1000.0f, 1000.0f, value) != 0)
                {
                    setParamValueInTree (tree, "hpf", 20.0f);
                    setParamValueInTree (tree, "lpf", 20000.0f);
                    setParamValueInTree (tree, "reso", 0.707f);
                }
            }
            tree.setProperty (bryndle::kStateVersionProperty, bryndle::kStateVersion, nullptr);
        }

        // Each parameter's value is read here, by the reader that cannot
        // overflow, and handed on as a number, so JUCE never reads the chunk's
        // text. One that reads as NaN or infinity, or lies beyond single
        // precision, would pass the range clamp and reach the audio path; such
        // a parameter keeps its current value instead.
        for (auto child : tree)
        {
            if (! child.hasProperty ("value"))
                continue;
            auto* param = apvts.getParameter (child.getProperty ("id").toString());
            if (param == nullptr)
                continue;
            const auto v = bryndle::narrowToFloat (bryndle::readNumber (child.getProperty ("value")));
            child.setProperty ("value", (double) (std::isfinite (v) ? v : param->convertFrom0to1 (param->getValue())), nullptr);
        }

        // The root properties that are later read as numbers are read once
        // here, by the same reader, so JUCE's number readers never see the
        // chunk's text: the window scale (dropped when not finite, which opens
        // the window at its default scale) and the lock (a number that is not
        // 0, or "true").
        if (tree.getProperty (kUiScale).isString())
        {
            const auto scale = bryndle::readNumber (tree.getProperty (kUiScale));
            if (std::isfinite (scale))
                tree.setProperty (kUiScale, scale, nullptr);
            else
                tree.removeProperty (kUiScale, nullptr);
        }
        if (tree.getProperty (kWetOnlyLock).isString())
        {
            const auto text = tree.getProperty (kWetOnlyLock).toString();
            const auto number = bryndle::readNumber (text);
            tree.setProperty (kWetOnlyLock, (std::isfinite (number) && std::trunc (number) != 0.0) || text.trim().equalsIgnoreCase ("true"), nullptr);
        }

        replaceLiveState (tree);
        bryndle::reportParametersToLv2Host (*this);
    }
    catch (...)
    {
    }
}

void BryndleFXProcessor::replaceLiveState (juce::ValueTree tree)
{
    const juce::ScopedLock sl (stateLock);

    // A parameter the new tree does not name keeps its current value: it gets a
    // child holding that value, after the tree's own children, in ID order.
    // (Left to itself, JUCE 7 would reset such a parameter to its default.)
    juce::StringArray missing;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! tree.getChildWithProperty ("id", ranged->paramID).isValid())
                missing.add (ranged->paramID);
    missing.sort (false);
    for (const auto& id : missing)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", apvts.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }

    apvts.replaceState (tree);
}
