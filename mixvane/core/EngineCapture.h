#pragma once

#include "mixvane/core/LinkTake.h"
#include "mixvane/core/TakeBook.h"
#include "mixvane/service/Uploader.h"
#include "shared/capture/CaptureEngine.h"

#include <functional>

/** The finished capture the engine holds, and when the engine lets go of it: freed for the next export
    once it went to the uploader or failed there, acknowledged when it is discarded or done, each time with
    the link's take ended. Lets go of the capture a take names and never of one recorded since. A private
    part of the automatic-send controller; message thread only.
*/
class EngineCapture
{
public:
    /** handled is the controller's flag that the capture was judged; rearm brings the arming up to date. */
    EngineCapture (CaptureEngine& engine, Uploader& uploader, LinkTake& linkTake, TakeBook& takes, bool& handled,
                   std::function<void()> rearm);

    /** The engine holds this bounce, finished. */
    bool holds (const juce::File& bounce) const;

    /** Brings the uploader's take in step and lets go of the capture of a run that ended. */
    void syncUploadTake();

    /** The engine records again; the capture stays where it is. */
    void free();

    /** Armed in the same tick that announces the next take: an export that starts before the next tick is
        recorded too, and its tracks never wait for a mix side that is not armed.
    */
    void readyForNextExport();

    /** After a manual upload is done. */
    void releaseSent();

    /** The user's Done on a manual upload's outcome. */
    void releaseSent (const MixvaneTake& take);

    /** A failed manual upload keeps its bounce for Try again or Discard, with or without a window. */
    void releaseFailedManual (const MixvaneTake& take);

    /** The engine's capture and its take folder go. */
    void discard();

    /** The uploader's run stops and its bounce and stems go. */
    void discardUpload();

    static void deleteStemsFolder (const Uploader::Request& request);

private:
    void forgetEngineTake (juce::int64 takeId);

    CaptureEngine& engine;
    Uploader& uploader;
    LinkTake& linkTake;
    TakeBook& takes;
    bool& handled;
    std::function<void()> rearm;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineCapture)
};
