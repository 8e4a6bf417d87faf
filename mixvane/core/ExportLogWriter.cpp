/*
 * Turns the engine's export-detection counters and queued lines into export log lines. Each write
 * compares the verdict and offline-edge counters with those last seen, adds a line for each that
 * moved, then the queued lines, and passes them all to ExportLog::append together; writeUnsent
 * bypasses both the counters and the queue.
 */
#include "mixvane/core/ExportLogWriter.h"

#include "mixvane/core/ExportLog.h"
#include "mixvane/core/VersionLabel.h"

// Starting from the engine's current counts keeps verdicts and offline switches from before
// construction out of the log.
ExportLogWriter::ExportLogWriter (const Environment& environmentToUse, const CaptureEngine& engineToRead,
                                  const juce::String& hostDescriptionToUse)
    : environment (environmentToUse)
    , engine (engineToRead)
    , hostDescription (hostDescriptionToUse)
    , lastVerdictCount (engineToRead.getExportDetection().getVerdictCount())
    , lastOfflineEdgeCount (engineToRead.getExportDetection().getOfflineEdges())
{
}

void ExportLogWriter::write (bool autoSendOn)
{
    const auto verdictCount = engine.getExportDetection().getVerdictCount();
    const auto offlineEdgeCount = engine.getExportDetection().getOfflineEdges();

    // The counters still move on while sending is off, so switching it on later does not log old
    // verdicts.
    if (! autoSendOn)
    {
        lastVerdictCount = verdictCount;
        lastOfflineEdgeCount = offlineEdgeCount;
        queued.clear();
        return;
    }

    juce::StringArray lines;

    // Only the latest verdict counts, however many came since the last tick.
    if (verdictCount != lastVerdictCount)
    {
        lastVerdictCount = verdictCount;
        // A last speed of 2.0 with an export verdict reads "transport run at 2.0x real time: an
        // export".
        lines.add ("transport run at " + ExportLog::oneDecimal (engine.getExportDetection().getLastSpeed()) +
                   "x real time: " + (engine.getExportDetection().wasLastVerdictExport() ? "an export" : "playback"));
    }

    if (offlineEdgeCount != lastOfflineEdgeCount)
    {
        lastOfflineEdgeCount = offlineEdgeCount;
        lines.add ("the DAW switched to offline rendering");
    }

    lines.addArray (queued);
    queued.clear();
    append (lines);
}

void ExportLogWriter::writeUnsent (const juce::StringArray& lines)
{
    append (lines);
}

juce::String ExportLogWriter::unsentLine (const juce::String& why, const juce::File& bounce)
{
    return "not sent (" + why + "): the bounce stays in " + bounce.getFullPathName();
}

juce::String ExportLogWriter::unsentStemsLine (const juce::String& why, int version, const juce::File& takeFolder)
{
    // Version 3 gets " of " plus VersionLabel's label for 3; 0 or a negative number gives " of the
    // version".
    const auto ofVersion = version >= 1 ? " of " + VersionLabel::forNumber (version) : juce::String (" of the version");
    return "not sent (" + why + "): the stems" + ofVersion + " stay in " + takeFolder.getFullPathName();
}

// The file is worked out only when there is a line to write, not for every instance a host builds.
void ExportLogWriter::append (const juce::StringArray& lines)
{
    if (! lines.isEmpty())
        ExportLog::append (ExportLog::getFile (environment.folders.getProductDataFolder()),
                           environment.clock.getCurrentTime(), hostDescription, lines);
}
