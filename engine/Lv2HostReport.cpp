// Under LV2 the host learns a parameter's value only from the messages the
// wrapper writes into the plug-in's output during a processed block, and the
// wrapper writes one only for a parameter whose change it has heard of. A host
// that never moved a parameter, or that has just restored a state in which the
// parameter kept its value, would otherwise go on showing what it guessed
// (jalv and Ardour show 0).
#include "ProcessorInternals.h"

void bryndle::reportParametersToLv2Host (juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    // The wrapper listens on the processor: hearing each parameter once with
    // its current value, it sends all of them with the next block. The
    // parameter state ignores a notification that changes nothing.
    for (auto* param : processor.getParameters())
        param->sendValueChangedMessageToListeners (param->getValue());
}
