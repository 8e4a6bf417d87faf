#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A note in a take folder that the take's version arrived and its stems are still to be sent. Its owner
    renews it while it works on the stems; one nobody renewed for a while was left by an upload that
    stopped (the plug-in went, or its process died), and the next look names it once.
*/
namespace UnfinishedUpload
{
    inline constexpr const char* fileName = "Unfinished upload.txt";

    /** The version arrived as versionText ("v5 of Song"); its stems follow. */
    void mark (const juce::File& takeFolder, const juce::String& versionText, juce::int64 nowMs);

    /** The owner still works on the stems. */
    void renew (const juce::File& takeFolder, juce::int64 nowMs);

    struct Left
    {
        juce::File takeFolder;
        juce::String versionText;
    };

    /** The notes in the take folders of the captures folder that nobody renewed for longer than maxAgeMs;
        each note is removed as it is handed back, so it is named once.
    */
    std::vector<Left> collectAbandoned (const juce::File& capturesFolder, juce::int64 nowMs, juce::int64 maxAgeMs);
} // namespace UnfinishedUpload
