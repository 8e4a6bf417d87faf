#pragma once

#include "mixvane/core/TakeBook.h"
#include "mixvane/core/TakeStems.h"
#include "platform/Clock.h"
#include "shared/capture/CaptureEngine.h"

/** Whether the capture that a silent host's stop ended was the whole export. A DAW that pauses its render
    (a plug-in computing, a machine swapping) and then goes on with the same export looks stopped for a
    while: blocks of that export after the stop, within the stems wait, show that the take was cut short,
    and the take is told so. Until that wait is over the capture is not known to be whole. A private part
    of the automatic-send controller; message thread only.
*/
class CutShortExport
{
public:
    CutShortExport (const Clock& clock, const CaptureEngine& engine, TakeBook& takes);

    /** How long after the stop an export that goes on still counts as the same one. */
    static constexpr juce::uint32 watchMs = TakeStems::stemWaitMs;

    /** The engine's running capture, of this take, was ended because its host stopped calling. */
    void noteStopped (juce::int64 takeId);

    /** Every tick: the take whose export went on in time gets its sentence; a wait that is over ends. */
    void update();

    /** Whether this capture may still turn out to be cut short: its host's stop ended it, less than
        watchMs ago, and the export has not gone on.
    */
    bool isUndecided (const CaptureEngine::Result& result) const;

    /** "The DAW paused for 3.0 s during the export and the recording stopped at 0:23: export again" */
    static juce::String describe (juce::uint32 pauseMs, double recordedSeconds);

private:
    bool wentOnInTime (const ExportContinuation::Seen& seen) const;

    const Clock& clock;
    const CaptureEngine& engine;
    TakeBook& takes;

    // The capture under watch; 0 when none.
    juce::int64 stoppedTake = 0;
    int stoppedCapture = 0;
    juce::uint32 stoppedMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CutShortExport)
};
