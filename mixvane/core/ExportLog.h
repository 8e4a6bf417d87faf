#pragma once

#include <juce_core/juce_core.h>

/** "Export log.txt": what automatic sending saw of the DAW's renders and did with each capture.

    Plain UTF-8 text, one entry a line: local time, the host's description and the message, separated
    by two spaces. Several instances, also of other processes, append to the same file without
    coordination, each tick's lines in one atomic append. Message thread only.
*/
class ExportLog
{
public:
    /** A file larger than this is cut to its second half before the next lines are appended. */
    static constexpr juce::int64 maximumBytes = 204'800;

    /** "Export log.txt" in the product's data folder; empty when the system names none. */
    static juce::File getFile (const juce::File& productDataFolder);

    /** Appends the lines under one time stamp, trimming the file first. False when nothing was written;
        the lines are then lost.
    */
    static bool append (const juce::File& file, juce::Time time, const juce::String& hostDescription,
                        const juce::StringArray& lines);

    /** Keeps what follows the first line end after the file's middle character, with CR LF line ends.
        A file of at most maximumBytes is left alone. False when the file could not be rewritten.
    */
    static bool trim (const juce::File& file);

    /** A figure of a log line: exactly one digit after the point; 0.0 for one that is not finite. */
    static juce::String oneDecimal (double value);
};
