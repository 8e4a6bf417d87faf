#include "mixvane/core/ExportLog.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestChildProcess.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int linesPerProcess = 1000;

    juce::String lineOf (const juce::String& writer, int index)
    {
        return "line " + juce::String (index).paddedLeft ('0', 4) + " of writer " + writer + " .......................";
    }

    // A child's body. Arguments: the log file and the writer's name. It announces itself, then appends
    // once everyone may.
    int appendLines (const juce::StringArray& arguments)
    {
        const juce::File log (arguments[0]);
        const auto writer = arguments[1];

        if (! log.getSiblingFile (writer + " ready").create().wasOk() ||
            ! TestChildProcess::waitForFile (log.getSiblingFile ("go")))
            return 1;

        for (int index = 0; index < linesPerProcess; ++index)
            if (! ExportLog::append (log, juce::Time::getCurrentTime(), "Test DAW", { lineOf (writer, index) }))
                return 1;

        return 0;
    }

    const bool appenderRegistered = TestChildProcess::add ("export log appender", appendLines);
} // namespace

TEST (ExportLogProcesses, TwoProcessesAppendingAtOnceKeepEveryLineWhole)
{
    ASSERT_TRUE (appenderRegistered);
    TemporaryFolder folder;
    const auto log = folder.getChildFile ("Export log.txt");
    const juce::StringArray writers { "A", "B" };
    std::vector<std::unique_ptr<juce::ChildProcess>> children;

    for (const auto& writer : writers)
    {
        children.push_back (TestChildProcess::start ("export log appender", { log.getFullPathName(), writer }));
        ASSERT_NE (children.back(), nullptr);
    }

    // Both are running before either writes, so that their appends overlap.
    for (const auto& writer : writers)
        ASSERT_TRUE (TestChildProcess::waitForFile (folder.getChildFile (writer + " ready")));

    ASSERT_TRUE (folder.getChildFile ("go").create().wasOk());

    for (auto& child : children)
    {
        ASSERT_TRUE (child->waitForProcessToFinish (TestChildProcess::waitMilliseconds));
        EXPECT_EQ (child->getExitCode(), 0u);
    }

    // Small enough that no trim cut the file meanwhile.
    ASSERT_LT (log.getSize(), ExportLog::maximumBytes);

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2 * linesPerProcess);

    // Every line whole, and each writer's lines all there in the order it wrote them.
    std::map<juce::String, int> nextIndex;

    for (const auto& line : lines)
    {
        const auto message = line.fromFirstOccurrenceOf ("  Test DAW  ", false, false);
        const auto writer =
            message.fromFirstOccurrenceOf (" of writer ", false, false).upToFirstOccurrenceOf (" ", false, false);
        ASSERT_EQ (message, lineOf (writer, nextIndex[writer]++)) << line;
    }

    for (const auto& writer : writers)
        EXPECT_EQ (nextIndex[writer], linesPerProcess) << writer;
}
