/*
 * Checks what the controller writes to its export log and how the log is kept within size. A
 * ControllerRig with a fake clock queues lines through setBlockedReason or engine events,
 * writeExportLog flushes them, and each case reads the file back. The cases cover cutting at
 * ExportLog::maximumBytes, one time stamp per flush, silence while automatic sending is off,
 * engine events deduplicated per tick, and an unwritable log path. The two formatters the log
 * uses, formatStorageSize and ExportLog::oneDecimal, are checked on edge values.
 */
#include "mixvane/core/ExportLog.h"
#include "mixvane/core/StorageSize.h"
#include "tests/core/ControllerRig.h"

namespace
{
    /** A log of whole 100-byte lines (LF included), cut to exactly the given size by its last line. */
    juce::String logTextOfSize (int bytes)
    {
        juce::String text;
        const auto line = juce::String::repeatedString ("x", 99) + "\n";

        // Only whole lines are appended; the remainder is padded with 'y', which has no line end.
        while (text.length() + line.length() <= bytes)
            text << line;

        return text + juce::String::repeatedString ("y", bytes - text.length());
    }

    juce::String prefixAt (const ControllerRig& rig)
    {
        // The stamp comes from the rig's fake clock at the moment of the call, to the second,
        // followed by the host description the rig sets, with two spaces on each side.
        return rig.environment.clock.getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  Test DAW (TestDAW) VST3  ";
    }
} // namespace

TEST (ControllerExportLog, FileAtTheLimitIsKeptAndOneByteMoreIsCutToItsSecondHalf)
{
    // The sizes are the limit and one byte over it.
    for (const auto size : { 204'800, 204'801 })
    {
        ControllerRig rig;
        const auto original = logTextOfSize (size);
        ASSERT_TRUE (rig.logFile().getParentDirectory().createDirectory());
        // A null line-ending argument writes the LFs unchanged, so the byte size equals the
        // character count.
        ASSERT_TRUE (rig.logFile().replaceWithText (original, false, false, nullptr));
        ASSERT_EQ (rig.logFile().getSize(), size);

        rig.controller.setBlockedReason (blockedSilent);
        rig.controller.writeExportLog();

        const auto newLine = prefixAt (rig) + "not sent automatically: Silent bounce: not sent automatically\n";
        const auto content = rig.logFile().loadFileAsString();

        // At exactly the limit, nothing is cut and the new line is appended.
        if (size == ExportLog::maximumBytes)
        {
            EXPECT_EQ (content, original + newLine);
            continue;
        }

        // What follows the first line end after the middle, with CR LF line ends, then the new line.
        const auto kept = original.substring (original.indexOfChar (original.length() / 2, '\n') + 1);
        // Only the kept part gains CRs; the appended line ends in LF alone.
        EXPECT_EQ (content, kept.replace ("\n", "\r\n") + newLine);
        // The 102,301 kept characters gain 1,023 CRs, and the appended line adds 108 more, which
        // stays under 104,448.
        EXPECT_LT (rig.logFile().getSize(), size / 2 + 2048);
    }
}

TEST (ControllerExportLog, TrimKeepsExistingCrLfAndDropsEverythingWithoutALineEnd)
{
    TemporaryFolder folder;
    const auto file = folder.getFolder().getChildFile ("Export log.txt");

    // 210,007 bytes in total; the middle falls inside the run of 'a', so the cut comes after its
    // CRLF.
    const auto crlf =
        juce::String::repeatedString ("a", 150'000) + "\r\n" + juce::String::repeatedString ("b", 60'000) + "\r\nc\nd";
    ASSERT_TRUE (file.replaceWithText (crlf, false, false, nullptr));
    ASSERT_TRUE (ExportLog::trim (file));
    // The existing CRLF is not doubled, and the lone LF becomes CRLF.
    EXPECT_EQ (file.loadFileAsString(), juce::String::repeatedString ("b", 60'000) + "\r\nc\r\nd");

    // 300,000 bytes with no line end leaves nothing to keep, yet trim still reports success.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("z", 300'000)));
    ASSERT_TRUE (ExportLog::trim (file));
    EXPECT_EQ (file.getSize(), 0);
}

TEST (ControllerExportLog, LinesOfOneTickShareTheirTimeStamp)
{
    ControllerRig rig;
    rig.controller.setBlockedReason (blockedSilent);
    // Both lines are flushed by one write and share the stamp of that write, not the times the
    // reasons were set.
    rig.environment.clock.advance (1500.0);
    rig.controller.setBlockedReason (blockedTooShort);
    rig.controller.writeExportLog();

    const auto prefix = prefixAt (rig);
    EXPECT_EQ (rig.readLogLines(),
               juce::StringArray (prefix + "not sent automatically: Silent bounce: not sent automatically",
                                  prefix + "not sent automatically: Export shorter than 5 s: not sent to Velmora"));
    // Freshly written lines use LF; CRs appear only where trimming rewrote the text.
    EXPECT_FALSE (rig.logFile().loadFileAsString().containsChar ('\r'));
}

TEST (ControllerExportLog, NothingIsLoggedWhileAutomaticSendingIsOff)
{
    ControllerRig rig;
    rig.autoSend = false;

    // A one-second armed capture and an offline block happen while sending is off.
    ASSERT_TRUE (rig.recordArmed (ControllerRig::framesOf (1.0), 0.5f));
    rig.feed (ControllerRig::blockFrames, true, true, 0.5f);
    rig.tick();

    // Turned on, the capture is judged and sent, but what happened before is not logged.
    rig.recordSends();
    rig.autoSend = true;
    rig.tick();

    const auto log = rig.readLogLines().joinIntoString ("\n");
    EXPECT_EQ (rig.sent.size(), 1u);
    EXPECT_TRUE (log.contains ("sent automatically as"));
    EXPECT_FALSE (log.contains ("recorded"));
    EXPECT_FALSE (log.contains ("offline rendering"));
}

// Lines are gathered between flushes, and a repeated event adds no further line.
TEST (ControllerExportLog, EngineEventsAreLoggedOnceEachTick)
{
    ControllerRig rig;
    rig.autoSend = false;
    rig.tick();

    // Two offline passes between ticks: one line.
    rig.autoSend = true;
    // Two offline on and off pairs before one flush yield a single line.
    rig.feed (ControllerRig::blockFrames, true, true, 0.0f);
    rig.feed (ControllerRig::blockFrames, false, false, 0.0f);
    rig.feed (ControllerRig::blockFrames, true, true, 0.0f);
    rig.feed (ControllerRig::blockFrames, false, false, 0.0f);
    rig.controller.writeExportLog();

    // Playback at ten times real time: the detector's verdict.
    for (int block = 0; block < 260; ++block)
        rig.feed (ControllerRig::blockFrames, true, false, 0.1f, 1.0);

    rig.controller.writeExportLog();
    // The second flush finds nothing new to write.
    rig.controller.writeExportLog();

    const auto lines = rig.readLogLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("VST3  the DAW switched to offline rendering"));
    // The speed is printed with one decimal.
    EXPECT_TRUE (lines[1].contains ("VST3  transport run at 10."));
    EXPECT_TRUE (lines[1].endsWith ("x real time: an export"));
}

TEST (ControllerExportLog, UnwritableLogLosesTheLinesQuietly)
{
    ControllerRig rig;
    // A directory in place of the log file makes every write fail.
    ASSERT_TRUE (rig.logFile().createDirectory());

    rig.controller.setBlockedReason (blockedSilent);
    // The write failing must neither throw nor remove the directory.
    rig.controller.writeExportLog();
    EXPECT_TRUE (rig.logFile().isDirectory());

    ASSERT_TRUE (rig.logFile().deleteRecursively());
    rig.controller.setBlockedReason (blockedTooShort);
    rig.controller.writeExportLog();
    // The line written while the path was blocked is gone, not held back for a later write.
    EXPECT_EQ (rig.readLogLines().size(), 1);
}

TEST (ControllerStorageSize, Formatting)
{
    struct SizeCase
    {
        juce::int64 bytes;
        const char* text;
    };

    // Sizes round to decimal megabytes, never shown below 1 MB. 999,600,000 rounds up to "1000
    // MB", and gigabytes start at 1,000,000,000 with one decimal.
    for (const auto& sizeCase : { SizeCase { 0, "1 MB" }, SizeCase { 400'000, "1 MB" }, SizeCase { -5, "1 MB" },
                                  SizeCase { 600'000'000, "600 MB" }, SizeCase { 999'400'000, "999 MB" },
                                  SizeCase { 999'600'000, "1000 MB" }, SizeCase { 1'000'000'000, "1.0 GB" },
                                  SizeCase { 1'240'000'000, "1.2 GB" }, SizeCase { 10'000'000'000, "10.0 GB" } })
        EXPECT_EQ (formatStorageSize (sizeCase.bytes), juce::String (sizeCase.text)) << sizeCase.bytes;
}

TEST (ControllerExportLog, FiguresHaveExactlyOneDecimal)
{
    struct FigureCase
    {
        double value;
        const char* text;
    };

    // Non-finite values print as "0.0" instead of "nan" or "inf".
    for (const auto& figureCase : { FigureCase { 5.0, "5.0" }, FigureCase { 4.94, "4.9" }, FigureCase { 12.26, "12.3" },
                                    FigureCase { std::numeric_limits<double>::quiet_NaN(), "0.0" },
                                    FigureCase { std::numeric_limits<double>::infinity(), "0.0" } })
        EXPECT_EQ (ExportLog::oneDecimal (figureCase.value), juce::String (figureCase.text)) << figureCase.value;
}
