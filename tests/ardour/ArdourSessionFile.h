#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** A saved Ardour 7 session, changed the way Ardour itself would store the changes: audio regions on
    tracks with their source files, the session range, plug-in states and panners.
*/
class ArdourSessionFile
{
public:
    /** One region that fills a track: its audio starts at startSample on the timeline. */
    struct Region
    {
        juce::String trackName;
        int channels = 2;
        juce::int64 startSample = 0;
        juce::int64 lengthSamples = 0;
        std::function<float (int channel, juce::int64 frame)> sampleAt; // frame counted from the region's start
    };

    /** Reads <folder>/<name>.ardour; isValid() is false when it cannot. */
    ArdourSessionFile (const juce::File& sessionFolder, const juce::String& sessionName);
    ~ArdourSessionFile();

    bool isValid() const noexcept { return session != nullptr; }

    /** Writes the region's audio as one 32-bit float source file per channel and places it on its track. */
    bool addRegion (const Region& region);

    /** The session range, which Ardour exports, from 0 to the end of the last region. */
    void setSessionEnd (juce::int64 endSample);

    /** Replaces the component state of every instance of the VST3 plug-in, as the project stores it. */
    bool setPlugInState (const juce::String& pluginName, const juce::MemoryBlock& componentState);

    void removePlugIns (const juce::String& pluginName);

    /** The track reaches the master with its channels as they are, whatever their count. */
    bool bypassPanner (const juce::String& trackName);

    bool save() const;

    static constexpr double sampleRate = 48000.0;

private:
    juce::XmlElement* findRoute (const juce::String& name) const;
    juce::String nextId();

    juce::File folder;
    juce::String name;
    std::unique_ptr<juce::XmlElement> session;

    JUCE_DECLARE_NON_COPYABLE (ArdourSessionFile)
};
