#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/HostIdentity.h"

/** The one-line description of the host that the export log puts on every line:
    host name, host executable in parentheses, plug-in format.
*/
struct HostDescription
{
    /** "Cubase 12 (Cubase12) VST3", say. */
    static juce::String describe (const HostIdentity& host, juce::AudioProcessor::WrapperType wrapperType);

    /** The executable's file name without its extension; a leading dot is part of the name. */
    static juce::String executableName (const juce::String& executablePath);
};
