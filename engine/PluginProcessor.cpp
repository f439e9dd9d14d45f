#include "PluginProcessor.h"

#include "ScaleQuant.h"

#include <cstring>

namespace
{
struct EngineParam
{
    const char* id;
    const char* name;
    float min;
    float max;
    float def;
    bool isInt;
};

// Ranges and defaults of the 45 algorithm parameters, in the order of the
// descriptors of brx::kAlgos.
constexpr EngineParam kEngineParams[] = {
    { "time", "Delay Time", 50.0f, 2000.0f, 380.0f, false },
    { "feedback", "Feedback", 0.0f, 0.8f, 0.4f, false },
    { "modrate", "Mod Rate", 0.01f, 2.0f, 0.3f, false },
    { "moddepth", "Mod Depth", 0.0f, 1.0f, 0.3f, false },
    { "glut_pos", "Grain Position", 0.0f, 1.0f, 0.5f, false },
    { "glut_size", "Grain Size", 10.0f, 500.0f, 100.0f, false },
    { "glut_density", "Grain Density", 1.0f, 50.0f, 10.0f, false },
    { "glut_pitch", "Grain Pitch", -12.0f, 12.0f, 0.0f, false },
    { "glut_jitter", "Grain Jitter", 0.0f, 1.0f, 0.0f, false },
    { "cr_start", "Loop Start", 0.0f, 1.0f, 0.0f, false },
    { "cr_length", "Loop Length", 0.05f, 1.0f, 0.5f, false },
    { "cr_speed", "Speed", -2.0f, 2.0f, 1.0f, false },
    { "cr_smooth", "Smooth", 0.0f, 1.0f, 0.3f, false },
    { "bc_slices", "Slices", 2.0f, 32.0f, 8.0f, true },
    { "bc_rate", "Rate", 0.5f, 20.0f, 4.0f, false },
    { "bc_prob", "Probability", 0.0f, 1.0f, 0.85f, false },
    { "bc_pitchvar", "Pitch Var", 0.0f, 12.0f, 0.0f, false },
    { "rl_speed", "Tape Speed", 0.0f, 2.0f, 1.0f, false },
    { "rl_wow", "Wow", 0.0f, 1.0f, 0.3f, false },
    { "rl_flutter", "Flutter", 0.0f, 1.0f, 0.3f, false },
    { "rl_sat", "Saturation", 0.0f, 1.0f, 0.3f, false },
    { "gl_stretch", "Stretch", 0.02f, 1.0f, 0.1f, false },
    { "gl_window", "Window (ms)", 50.0f, 2000.0f, 500.0f, false },
    { "gl_diffusion", "Diffusion", 0.0f, 1.0f, 0.5f, false },
    { "gl_pitch", "Pitch", -12.0f, 12.0f, 0.0f, false },
    { "ot_loop", "Loop Length", 0.05f, 1.0f, 0.5f, false },
    { "ot_speed", "Speed", -2.0f, 2.0f, 1.0f, false },
    { "ot_feedback", "Feedback", 0.0f, 1.05f, 0.85f, false },
    { "ot_drive", "Drive", 0.0f, 1.0f, 0.2f, false },
    { "po_decay", "Decay", 0.0f, 0.95f, 0.7f, false },
    { "po_damping", "Damping", 0.0f, 0.95f, 0.4f, false },
    { "po_shimmer", "Shimmer", 0.0f, 1.0f, 0.5f, false },
    { "po_pitch", "Pitch", -12.0f, 24.0f, 12.0f, false },
    { "am_rate", "Rate", 0.5f, 20.0f, 4.0f, false },
    { "am_reverse", "Reverse", 0.0f, 1.0f, 0.3f, false },
    { "am_retrig", "Retrig", 0.0f, 1.0f, 0.3f, false },
    { "am_pitchvar", "Pitch Var", 0.0f, 24.0f, 0.0f, false },
    { "gh_delay", "Delay (ms)", 20.0f, 2000.0f, 380.0f, false },
    { "gh_feedback", "Feedback", 0.0f, 0.85f, 0.5f, false },
    { "gh_diffusion", "Diffusion", 0.0f, 1.0f, 0.5f, false },
    { "gh_pitch", "Pitch", -12.0f, 12.0f, 0.0f, false },
    { "sl_rate", "Rate", 0.5f, 32.0f, 8.0f, false },
    { "sl_jump", "Jump Prob", 0.0f, 1.0f, 0.7f, false },
    { "sl_reverse", "Reverse Prob", 0.0f, 1.0f, 0.2f, false },
    { "sl_pitch", "Pitch", -12.0f, 12.0f, 0.0f, false },};

constexpr const char* kSyncIds[] = { "time_sync", "bc_sync", "am_sync", "gh_sync", "sl_sync" };

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Group = juce::AudioProcessorParameterGroup;

juce::NormalisableRange<float> linearRange (float start, float end)
{
    return { start, end, 0.0f, 1.0f };
}

void addEngineParams (Group& group, const juce::String& idSuffix, const juce::String& namePrefix, int versionHint)
{
    for (const auto& p : kEngineParams)
    {
        const juce::ParameterID id { juce::String (p.id) + idSuffix, versionHint };
        const auto name = namePrefix + p.name;
        if (p.isInt)
            group.addChild (std::make_unique<juce::AudioParameterInt> (id, name, (int) p.min, (int) p.max, (int) p.def));
        else
            group.addChild (std::make_unique<juce::AudioParameterFloat> (id, name, linearRange (p.min, p.max), p.def));
    }
}

void addSyncParams (Group& group, const juce::String& idSuffix, const juce::String& namePrefix, int versionHint)
{
    for (const auto* syncId : kSyncIds)
    {
        const auto name = namePrefix + juce::String (syncId).replace ("_sync", "").toUpperCase() + " Sync";
        group.addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { juce::String (syncId) + idSuffix, versionHint },
                                                                      name, brx::syncChoices(), 0));
    }
}

Layout createLayout()
{
    juce::StringArray shortNames;
    for (const auto& algo : brx::kAlgos)
        shortNames.add (algo.shortName);

    auto global = std::make_unique<Group> ("global", "Global", "|");
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 0 }, "On", true));
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "freeze", 0 }, "Freeze", false));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 0 }, "Mix", linearRange (0.0f, 1.0f), 0.35f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "hpf", 0 }, "Highpass",
                                                                   juce::NormalisableRange<float> (20.0f, 5000.0f, 0.0f, 0.3f), 20.0f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lpf", 0 }, "Lowpass",
                                                                   juce::NormalisableRange<float> (200.0f, 20000.0f, 0.0f, 0.3f), 20000.0f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "reso", 0 }, "Resonance", linearRange (0.5f, 1.5f), 0.707f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "in_gain", 2 }, "Input Gain", linearRange (-24.0f, 24.0f), 0.0f));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "out_gain", 2 }, "Output Gain", linearRange (-24.0f, 24.0f), 0.0f));
    global->addChild (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "wet_only", 2 }, "Wet Only", false));
    global->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drift", 2 }, "Drift", linearRange (0.0f, 1.0f), 0.0f));
    global->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "scale", 2 }, "Scale", brx::scaleChoices(), 0));

    auto slotA = std::make_unique<Group> ("slot_a", "Slot A", "|");
    slotA->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "algorithm", 0 }, "Algorithm", shortNames, 0));
    slotA->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "width", 0 }, "Stereo Width", linearRange (0.0f, 1.0f), 0.75f));
    addEngineParams (*slotA, {}, {}, 0);
    addSyncParams (*slotA, {}, {}, 2);

    auto slotB = std::make_unique<Group> ("slot_b", "Slot B", "|");
    auto choicesB = shortNames;
    choicesB.insert (0, "OFF");
    slotB->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "algorithm_b", 2 }, "B: Algorithm", choicesB, 0));
    slotB->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix_b", 2 }, "B: Blend", linearRange (0.0f, 1.0f), 0.35f));
    slotB->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "width_b", 2 }, "B: Stereo Width", linearRange (0.0f, 1.0f), 0.75f));
    addEngineParams (*slotB, "_b", "B: ", 2);
    addSyncParams (*slotB, "_b", "B: ", 2);

    Layout layout;
    layout.add (std::move (global), std::move (slotA), std::move (slotB));
    return layout;
}

// The migration's write into a restored tree before it goes live.
void setParamValueInTree (juce::ValueTree& tree, const juce::String& id, float value)
{
    BryndleFXProcessor::setParamInTree (tree, id, value);
}

// The soft limiter: linear up to -3 dBFS, then a tanh knee towards -0.3 dBFS.
constexpr float kLimitThreshold = 0.70794576f;
constexpr float kLimitSpan = 0.29205424f;
constexpr float kLimitKnee = 0.2581051f;

const juce::Identifier kStateVersion { "stateVersion" };

// The pitch parameters that the scale quantiser snaps.
bool isQuantisedPitch (int algorithm, int param) noexcept
{
    const char* id = brx::kAlgos[algorithm].params[param].id;
    for (const char* pitchId : { "glut_pitch", "gl_pitch", "po_pitch", "gh_pitch", "sl_pitch" })
        if (std::strcmp (id, pitchId) == 0)
            return true;
    return false;
}
} // namespace

//==============================================================================
BryndleFXProcessor::BryndleFXProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout()),
      presetManager (*this)
{
    cacheParameters();
    defaultState = apvts.copyState().createCopy();
}

BryndleFXProcessor::~BryndleFXProcessor() = default;

void BryndleFXProcessor::cacheParameters()
{
    auto raw = [this] (const juce::String& id) { return apvts.getRawParameterValue (id); };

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
    dryBuffer.setSize (2, juce::jmax (maxBlockSize, 16));
    for (auto* smoother : { &inputGainSmoother, &outputGainSmoother })
    {
        smoother->reset (sr, 0.02);
        smoother->setCurrentAndTargetValue (1.0f);
    }
    oscillationSeconds = 0.0;
}

bool BryndleFXProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

int BryndleFXProcessor::getSlotAlgo (int slot) const
{
    if (slot == 0)
        return (int) pAlgorithm->load();
    return (int) pAlgorithmB->load() - 1;
}

//==============================================================================
void BryndleFXProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || n == 0)
        return;
    const int c2 = juce::jmin (numChannels, 2);

    // MIDI: low notes hold the freeze, the next 32 notes trigger slices.
    int held = heldFreezeNotes.load (std::memory_order_relaxed);
    for (const auto metadata : midi)
    {
        const auto msg = metadata.getMessage();
        if (msg.isNoteOn())
        {
            const int note = msg.getNoteNumber();
            if (note <= 35)
                ++held;
            else if (note <= 67)
                pendingSliceTrigger.store (note - 36, std::memory_order_relaxed);
        }
        else if (msg.isNoteOff())
        {
            if (msg.getNoteNumber() <= 35 && held > 0)
                --held;
        }
        else if (msg.isAllNotesOff() || msg.isAllSoundOff())
        {
            held = 0;
        }
    }
    heldFreezeNotes.store (held, std::memory_order_relaxed);
    midi.clear();

    double bpm = 120.0;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto hostBpm = position->getBpm())
                bpm = *hostBpm;

    if (clearRequested.exchange (false))
    {
        bankA.clearAll();
        bankB.clearAll();
        sharedFilter.reset();
    }

    const bool on = pOn->load() > 0.5f;
    const bool freezeParam = pFreeze->load() > 0.5f;
    const float mixParam = pMix->load();
    const bool wetOnly = pWetOnly->load() > 0.5f;
    const int scale = (int) pScale->load();
    const float drift = pDrift->load();
    const int algorithm = (int) pAlgorithm->load();
    const int algorithmB = (int) pAlgorithmB->load();
    const bool frozen = freezeParam || held > 0;

    if (dryBuffer.getNumSamples() < n)
        dryBuffer.setSize (2, n, false, false, true);

    inputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (pInGain->load()));
    outputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (pOutGain->load()));

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const float g = inputGainSmoother.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }

    float inputEnergy = 0.0f;
    for (int c = 0; c < c2; ++c)
    {
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);
        const auto* d = buffer.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            inputEnergy += d[i] * d[i];
    }

    driftModA.advance (n);
    driftModB.advance (n);

    const int trig = pendingSliceTrigger.exchange (-1, std::memory_order_relaxed);

    processSlot (0, bankA, algorithm, buffer, on, frozen, 1.0f, bpm, scale, drift, trig);

    if (algorithmB > 0)
    {
        const float mixB = pMixB->load();
        processSlot (1, bankB, algorithmB - 1, buffer, on, frozen, mixB, bpm, scale, drift, trig);
    }
    else
    {
        for (auto& d : driftDelta[1])
            d.store (0.0f, std::memory_order_relaxed);
    }

    sharedFilter.setParams (pHpf->load(), pLpf->load(), pReso->load());
    if (on && (sharedFilter.hpOn || sharedFilter.lpOn))
        for (int c = 0; c < c2; ++c)
            sharedFilter.processChannel (c, buffer.getWritePointer (c), n);

    const float m = on ? (wetOnly ? 1.0f : mixParam) : 0.0f;
    if (m < 0.9999f)
    {
        for (int c = 0; c < c2; ++c)
        {
            auto* wet = buffer.getWritePointer (c);
            const auto* dry = dryBuffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                wet[i] = wet[i] * m + dry[i] * (1.0f - m);
        }
    }

    float peaks[2] = { 0.0f, 0.0f };
    float outputEnergy = 0.0f;
    bool limited = false;
    float* channels[2] = { left, right };
    for (int i = 0; i < n; ++i)
    {
        const float g = outputGainSmoother.getNextValue();
        for (int c = 0; c < c2; ++c)
        {
            const float x = channels[c][i] * g;
            float y;
            if (! std::isfinite (x))
            {
                y = 0.0f;
                limited = true;
            }
            else if (std::abs (x) <= kLimitThreshold)
            {
                y = x;
            }
            else
            {
                const float mag = kLimitThreshold + kLimitKnee * std::tanh ((std::abs (x) - kLimitThreshold) / kLimitSpan);
                y = x < 0.0f ? -mag : mag;
                limited = true;
            }
            channels[c][i] = y;
            peaks[c] = juce::jmax (peaks[c], std::abs (y));
            outputEnergy += y * y;
        }
    }

    outputPeakLeft.store (peaks[0], std::memory_order_relaxed);
    outputPeakRight.store (c2 >= 2 ? peaks[1] : peaks[0], std::memory_order_relaxed);
    limiterActive.store (limited, std::memory_order_relaxed);

    const auto count = (float) (c2 * n);
    const float rmsIn = std::sqrt (inputEnergy / count);
    const float rmsOut = std::sqrt (outputEnergy / count);
    const double dt = (double) n / sampleRate;
    if (rmsIn < 0.005f && rmsOut > 0.35f)
        oscillationSeconds += dt;
    else
        oscillationSeconds = juce::jmax (0.0, oscillationSeconds - 4.0 * dt);
    oscillationWarning.store (oscillationSeconds > 1.0, std::memory_order_relaxed);
}

void BryndleFXProcessor::processSlot (int slot, AlgoBank& bank, int algorithm, juce::AudioBuffer<float>& buffer,
                                      bool on, bool frozen, float slotMix, double bpm, int scale, float drift,
                                      int sliceTrigger)
{
    if (algorithm < 0 || algorithm >= brx::kNumAlgos)
        return;

    const auto& info = brx::kAlgos[algorithm];
    const auto& sp = slotParams[slot];
    const auto& mod = slot == 0 ? driftModA : driftModB;

    bool haveSync = false;
    float syncValue = 0.0f;
    if (info.syncId != nullptr)
    {
        const int s = (int) sp.sync[algorithm]->load();
        if (s > 0)
        {
            const double seconds = brx::syncBeats (s) * 60.0 / juce::jmax (bpm, 20.0);
            syncValue = (float) (info.syncMode == 1 ? seconds * 1000.0 : 1.0 / juce::jmax (seconds, 0.001));
            haveSync = true;
        }
    }

    bryndle::SlotInput in;
    in.on = on;
    in.frozen = frozen;
    in.mix = slotMix;
    in.scale = scale;
    in.sliceTrigger = sliceTrigger;

    for (int p = 0; p < 5; ++p)
    {
        float d = 0.0f;
        if (p < info.numParams)
        {
            const auto& range = *sp.ranges[algorithm][p];
            float v;
            if (p == info.syncTarget && haveSync)
            {
                v = syncValue < range.start ? range.start : juce::jmin (syncValue, range.end);
            }
            else
            {
                v = sp.values[algorithm][p]->load();
                const float depth = info.params[p].driftDepth;
                if (drift > 0.0001f && depth > 0.0f)
                {
                    const float x = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (v));
                    const float y = juce::jlimit (0.0f, 1.0f, x + depth * mod.out[p] * drift);
                    v = range.convertFrom0to1 (y);
                    d = y - x;
                }
                if (scale >= 1 && scale <= 4 && isQuantisedPitch (algorithm, p))
                    v = bryndle::ScaleQuant::quantize (v, scale);
            }
            in.values[p] = v;
        }
        driftDelta[slot][p].store (d, std::memory_order_relaxed);
    }

    in.width = sp.width->load();

    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    bank.visit (algorithm, [&] (auto& algo) {
        algo.setup (in);
        if (! algo.ready (numChannels))
            return;
        auto* ch0 = buffer.getWritePointer (0);
        auto* ch1 = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
        const float levelSum = algo.process (ch0, ch1, n);
        algo.vis.updateLevel (levelSum, n);
    });
}

//==============================================================================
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
    copy.setProperty (kStateVersion, 2, nullptr);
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

    if (! tree.hasProperty (kStateVersion))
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
        tree.setProperty (kStateVersion, 2, nullptr);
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

juce::AudioProcessorEditor* BryndleFXProcessor::createEditor()
{
    juce::AudioProcessorEditor* makeBryndleEditor (BryndleFXProcessor&); // defined with the editor
    return makeBryndleEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BryndleFXProcessor();
}
