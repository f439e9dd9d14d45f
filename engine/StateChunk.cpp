// The host state chunk: the parameter tree as XML inside JUCE's binary wrapper,
// with the migration of first-release states.
#include "ProcessorInternals.h"

namespace
{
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

void BryndleFXProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = apvts.copyState();
    }
    copy.setProperty (bryndle::kStateVersionProperty, bryndle::kStateVersion, nullptr);
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void BryndleFXProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    if (! tree.hasProperty (bryndle::kStateVersionProperty))
    {
        // A first-release state kept its filter settings across algorithms that
        // now expect the neutral filter; reset them unless it ran RPLS.
        const auto algo = tree.getChildWithProperty ("id", "algorithm");
        if (algo.isValid())
        {
            const auto value = (float) algo.getProperty ("value").toString().getDoubleValue();
            if (std::isfinite (value) && (int) value != 0)
            {
                setParamValueInTree (tree, "hpf", 20.0f);
                setParamValueInTree (tree, "lpf", 20000.0f);
                setParamValueInTree (tree, "reso", 0.707f);
            }
        }
        tree.setProperty (bryndle::kStateVersionProperty, bryndle::kStateVersion, nullptr);
    }

    // A value that reads as NaN or infinity would pass the range clamp and reach
    // the audio path; such a parameter keeps its current value instead.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;
        const auto v = (double) child.getProperty ("value");
        if (std::isfinite (v))
            continue;
        if (auto* param = apvts.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", (double) param->convertFrom0to1 (param->getValue()), nullptr);
    }

    replaceLiveState (tree);
    bryndle::reportParametersToLv2Host (*this);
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
