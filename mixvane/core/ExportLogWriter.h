#pragma once

#include "platform/Environment.h"
#include "shared/capture/CaptureEngine.h"

/** The automatic-send controller's lines of the export log: what it did, queued and written once a tick
    while automatic sending is on, with the engine's transport verdicts and offline switches since the
    last tick, and the bounces left unsent, written at once. Message thread only.
*/
class ExportLogWriter
{
public:
    /** Only what happens from now on belongs in the log. hostDescription is read at each write. */
    ExportLogWriter (const Environment& environment, const CaptureEngine& engine, const juce::String& hostDescription);

    void queue (const juce::String& line) { queued.add (line); }

    /** Writes what was queued and what the engine saw since the last write; with automatic sending off,
        forgets it instead.
    */
    void write (bool autoSendOn);

    /** Written at once, also with automatic sending off: the user must learn where these bounces are. */
    void writeUnsent (const juce::StringArray& lines);

    static juce::String unsentLine (const juce::String& why, const juce::File& bounce);

    /** The stems of a version that arrived without them; version 0 when the service gave no number. */
    static juce::String unsentStemsLine (const juce::String& why, int version, const juce::File& takeFolder);

private:
    void append (const juce::StringArray& lines);

    const Environment& environment;
    const CaptureEngine& engine;
    const juce::String& hostDescription;

    juce::StringArray queued;
    int lastVerdictCount = 0;
    int lastOfflineEdgeCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportLogWriter)
};
