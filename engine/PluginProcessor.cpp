/*
 * Implements the stereo or mono effect processor. It builds its parameter tree from createLayout,
 * then caches an atomic value pointer and a default for each parameter, together with a range
 * pointer for each algorithm parameter, so that audio code never looks parameters up by ID.
 * prepareToPlay resets both algorithm banks, the shared filter, both drift modulators, the dry
 * buffer and the gain smoothers for the new sample rate. getSlotAlgo converts each slot's choice
 * value into a kAlgos index.
 */
#include "PluginProcessor.h"

#include "ProcessorInternals.h"

//==============================================================================
BryndleFXProcessor::BryndleFXProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", bryndle::createLayout()),
      presetManager (*this)
{
    // apvts is built in the initialiser list, so every ID already exists when it is looked up
    // here.
    cacheParameters();
    // This is a deep copy of the tree taken before any state is restored, so it holds every
    // parameter at its default.
    defaultState = apvts.copyState().createCopy();
}

BryndleFXProcessor::~BryndleFXProcessor() = default;

void BryndleFXProcessor::cacheParameters()
{
    auto raw = [this] (const juce::String& id)
    {
        const auto* param = apvts.getParameter (id);
        // The default is stored in real units by converting the normalised default. For example,
        // "mix" stores 0.35.
        return ParamValue { apvts.getRawParameterValue (id), param->convertFrom0to1 (param->getDefaultValue()) };
    };

    pOn = raw ("on");
    pFreeze = raw ("freeze");
    pMix = raw ("mix");
    pWetOnly = raw ("wet_only");
    pScale = raw ("scale");
    pDrift = raw ("drift");
    pAlgorithm = raw ("algorithm");
    pAlgorithmB = raw ("algorithm_b");
    pMixB = raw ("mix_b");
    pInGain = raw ("in_gain");
    pOutGain = raw ("out_gain");
    pHpf = raw ("hpf");
    pLpf = raw ("lpf");
    pReso = raw ("reso");

    for (int slot = 0; slot < 2; ++slot)
    {
        const juce::String suffix = slot == 0 ? "" : "_b";
        auto& sp = slotParams[slot];
        sp.width = raw ("width" + suffix);
        for (int a = 0; a < brx::kNumAlgos; ++a)
        {
            const auto& info = brx::kAlgos[a];
            if (info.syncId != nullptr)
                sp.sync[a] = raw (info.syncId + suffix);
            for (int p = 0; p < info.numParams; ++p)
            {
                const auto id = info.params[p].id + suffix;
                sp.values[a][p] = raw (id);
                // This borrows a pointer to the range of a parameter owned by apvts.
                sp.ranges[a][p] = &apvts.getParameter (id)->getNormalisableRange();
            }
        }
    }
}

void BryndleFXProcessor::prepareToPlay (double sr, int maxBlockSize)
{
    sampleRate = sr;
    bankA.prepare (sr, maxBlockSize);
    bankB.prepare (sr, maxBlockSize);
    sharedFilter.prepare (sr);
    driftModA.prepare (sr);
    driftModB.prepare (sr);
    // The buffer always has 2 channels and at least 16 frames, even when the host reports a
    // smaller maximum block.
    dryBuffer.setSize (2, juce::jmax (maxBlockSize, 16));
    for (auto* smoother : { &inputGainSmoother, &outputGainSmoother })
    {
        // Each smoother gets a 20 ms ramp and starts at unity gain, so the first block does not
        // fade in from 0.
        smoother->reset (sr, 0.02);
        smoother->setCurrentAndTargetValue (1.0f);
    }
    oscillationSeconds = 0.0;
    bryndle::reportParametersToLv2Host (*this);
}

bool BryndleFXProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    // Input must match output, so only mono to mono and stereo to stereo are accepted.
    return layouts.getMainInputChannelSet() == out;
}

int BryndleFXProcessor::getSlotAlgo (int slot) const
{
    if (slot == 0)
        return (int) pAlgorithm.load();
    // This undoes the "OFF" shift of algorithm_b, so OFF returns -1.
    return (int) pAlgorithmB.load() - 1;
}

juce::AudioProcessorEditor* BryndleFXProcessor::createEditor()
{
    juce::AudioProcessorEditor* makeBryndleEditor (BryndleFXProcessor&); // defined with the editor
    return makeBryndleEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BryndleFXProcessor();
}
