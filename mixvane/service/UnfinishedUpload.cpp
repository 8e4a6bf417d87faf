/*
 * Keeps a note file in a take folder: a millisecond time line, then a version line. mark writes
 * it, renew rewrites the time while keeping the version, and collectAbandoned scans the captures
 * folder's direct subfolders, deleting and handing back each note older than maxAgeMs.
 */
#include "mixvane/service/UnfinishedUpload.h"

namespace UnfinishedUpload
{
    namespace
    {
        // The first line is when the owner last renewed it; the second names the version.
        void write (const juce::File& note, const juce::String& versionText, juce::int64 nowMs)
        {
            // "\n" line endings, not Unicode, no byte order mark.
            note.replaceWithText (juce::String (nowMs) + "\n" + versionText + "\n", false, false, "\n");
        }
    } // namespace

    void mark (const juce::File& takeFolder, const juce::String& versionText, juce::int64 nowMs)
    {
        if (takeFolder.isDirectory())
            write (takeFolder.getChildFile (fileName), versionText, nowMs);
    }

    void renew (const juce::File& takeFolder, juce::int64 nowMs)
    {
        const auto note = takeFolder.getChildFile (fileName);

        // An absent note stays absent, so a collected note is not brought back.
        if (note.existsAsFile())
        {
            juce::StringArray lines;
            lines.addLines (note.loadFileAsString());
            write (note, lines.size() > 1 ? lines[1] : juce::String(), nowMs);
        }
    }

    std::vector<Left> collectAbandoned (const juce::File& capturesFolder, juce::int64 nowMs, juce::int64 maxAgeMs)
    {
        std::vector<Left> left;

        for (const auto& entry :
             juce::RangedDirectoryIterator (capturesFolder, false, "*", juce::File::findDirectories))
        {
            const auto note = entry.getFile().getChildFile (fileName);

            if (! note.existsAsFile())
                continue;

            juce::StringArray lines;
            lines.addLines (note.loadFileAsString());

            // An unparseable time reads as 0, so it counts as very old; e.g. maxAgeMs 60000, stamp
            // 100000: kept at 160000, collected at 160001.
            if (lines.isEmpty() || nowMs - lines[0].getLargeIntValue() <= maxAgeMs)
                continue;

            // Only a deleted note is returned, so later scans never name it again.
            if (note.deleteFile())
                left.push_back ({ entry.getFile(), lines.size() > 1 ? lines[1] : juce::String() });
        }

        return left;
    }
} // namespace UnfinishedUpload
