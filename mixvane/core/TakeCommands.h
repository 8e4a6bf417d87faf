#pragma once

#include "mixvane/core/EngineCapture.h"
#include "mixvane/core/LinkTake.h"
#include "mixvane/core/SendPermission.h"
#include "mixvane/core/TakeBook.h"
#include "mixvane/core/UploadQueue.h"
#include "platform/Environment.h"

#include <functional>

/** The capture panel's commands on a take. Each names the take it was shown, and the outcome buttons its
    run; a command for a take that has moved on is refused and never applied to another. A private part of
    the automatic-send controller; message thread only.
*/
class TakeCommands
{
public:
    /** What the commands ask of the controller: its takes brought in step, a manual send of the engine's
        capture or of a take held for review, and the engine's capture started where its stems start.
    */
    struct Owner
    {
        std::function<void()> syncTakes;
        std::function<bool (const juce::String& notes)> sendCapture;
        std::function<bool (juce::int64 take, const juce::String& notes)> sendHeldTake;
        std::function<void()> alignCapture;
    };

    TakeCommands (const Environment& environment, CaptureEngine& engine, Uploader& uploader,
                  LanecastLink::MixSide& link, LinkTake& linkTake, TakeBook& takes, EngineCapture& capture,
                  UploadQueue& queue, const SendPermission& permission, bool& handled, Owner owner);

    TakeCommandResult arm (juce::int64 shownTake);
    TakeCommandResult disarm (juce::int64 take);
    TakeCommandResult stop (juce::int64 take, bool dropStems);
    void openReview (juce::int64 take);
    TakeCommandResult send (juce::int64 take, const juce::String& notes);
    TakeCommandResult discard (juce::int64 take);
    TakeCommandResult cancelUpload (juce::int64 take, int run);
    TakeCommandResult retry (juce::int64 take, int run);
    TakeCommandResult skipStems (juce::int64 take, int run);
    TakeCommandResult finish (juce::int64 take, int run);

    /** The take's bounce starts where its stems start, once; refused unless the engine holds the take
        finished.
    */
    TakeCommandResult alignToStems (juce::int64 take);

    /** The notes typed for a take whose Send was refused, so its review shows them again. */
    void keepNotes (juce::int64 take, const juce::String& notes);

private:
    static TakeCommandResult refused (const juce::String& why = {});
    static TakeCommandResult applied (juce::int64 take = 0);
    void deleteBounceAndStems (const MixvaneTake& take) const;
    void deleteCurrentTakeFolder() const;

    const Environment& environment;
    CaptureEngine& engine;
    Uploader& uploader;
    LanecastLink::MixSide& link;
    LinkTake& linkTake;
    TakeBook& takes;
    EngineCapture& capture;
    UploadQueue& queue;
    const SendPermission& permission;
    bool& handled;
    Owner owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeCommands)
};
