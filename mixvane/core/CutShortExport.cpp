#include "mixvane/core/CutShortExport.h"

#include "mixvane/core/ExportLog.h"

#include <cmath>

CutShortExport::CutShortExport (const Clock& clockToUse, const CaptureEngine& engineToRead, TakeBook& takesToMark)
    : clock (clockToUse)
    , engine (engineToRead)
    , takes (takesToMark)
{
}

void CutShortExport::noteStopped (juce::int64 takeId)
{
    stoppedTake = takeId;
    stoppedCapture = engine.getCaptureNumber();
    stoppedMs = clock.getMillisecondCounter();
}

void CutShortExport::update()
{
    if (stoppedTake == 0)
        return;

    auto* take = takes.find (stoppedTake);

    if (take == nullptr)
    {
        stoppedTake = 0;
        return;
    }

    if (const auto seen = engine.getExportContinuation(); wentOnInTime (seen))
    {
        // Told once the take holds its recording, whose length the sentence names.
        if (take->result.captureNumber == stoppedCapture)
        {
            take->cutShort = describe (seen.pauseMs, take->result.seconds);
            stoppedTake = 0;
        }

        return;
    }

    if (Clock::elapsedSince (stoppedMs, clock.getMillisecondCounter()) >= watchMs)
        stoppedTake = 0;
}

bool CutShortExport::isUndecided (const CaptureEngine::Result& result) const
{
    return stoppedTake != 0 && result.captureNumber == stoppedCapture;
}

// By the block's own time, so a block that came just in time counts even when a tick sees it later. The
// block may come between the stop and its time being taken.
bool CutShortExport::wentOnInTime (const ExportContinuation::Seen& seen) const
{
    return seen.captureNumber != 0 && seen.captureNumber == stoppedCapture &&
           (juce::int32) (seen.atMs - stoppedMs) < (juce::int32) watchMs;
}

juce::String CutShortExport::describe (juce::uint32 pauseMs, double recordedSeconds)
{
    const auto wholeSeconds =
        std::isfinite (recordedSeconds) && recordedSeconds > 0.0 ? (juce::int64) recordedSeconds : (juce::int64) 0;

    return "The DAW paused for " + ExportLog::oneDecimal ((double) pauseMs / 1000.0) +
           " s during the export and the recording stopped at " + juce::String (wholeSeconds / 60) + ":" +
           juce::String (wholeSeconds % 60).paddedLeft ('0', 2) + ": export again";
}
