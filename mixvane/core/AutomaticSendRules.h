#pragma once

#include "mixvane/core/AccountStorage.h"
#include "mixvane/core/BlockedSend.h"
#include "mixvane/core/ExportLogWriter.h"
#include "mixvane/core/TakeStems.h"
#include "shared/capture/CaptureEngine.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <optional>

/** The rules that judge a finished capture for automatic sending: an export of a stem, a silent, short
    or incomplete one, one cut short by a pause of its DAW, one that lost audio or is not the session's to
    send, or one the account has no room for stays unsent, with its reason; a sendable one goes out, or
    waits behind the upload before it. It judges; the controller acts on the verdict. Message thread only.
*/
class AutomaticSendRules
{
public:
    /** handled is the controller's flag that the capture was judged; the rules set it. */
    AutomaticSendRules (const Clock& clock, const CaptureEngine& engine, LanecastLink::MixSide& link,
                        const TakeStems& stems, const AccountStorage& storage, BlockedSend& blocked,
                        ExportLogWriter& log, bool& handled);

    static constexpr juce::uint32 exportSettleMs = 3000;

    /** A capture's first sight: its time, a fresh judgement, the link's take ended and a log line. Returns
        true for a capture not seen before.
    */
    bool noteCapture (const CaptureEngine::Result& result);

    /** Logs, once for each capture, what it lost of its audio. */
    void noteLostAudio (const CaptureEngine::Result& result);

    /** What the take of this result lost of its audio, bounce and finished stems; empty when whole. */
    juce::String describeLostAudio (const CaptureEngine::Result& result) const;

    /** What the controller and the take may do now, known only to the controller. */
    struct Facts
    {
        bool forApproval = false;

        /** Why the take may not be sent automatically; nothing when it may. */
        std::optional<juce::String> refusal;

        /** An upload runs, a retry waits or bounces wait for the uploader. */
        bool uploaderTaken = false;

        /** The title of the stems' archive, for the storage the send needs. */
        juce::String stemArchiveTitle;

        /** Why the take is not the whole export: its DAW went on with it after the recording stopped. */
        juce::String cutShort;

        /** A silent host's stop ended the capture, and its export may still turn out to go on. */
        bool mayStillGoOn = false;
    };

    struct Verdict
    {
        enum Action
        {
            none,    // wait: the capture stays in the engine
            hold,    // it waits in review for its user, out of the engine, which records the next export
            discard, // blocked for reason: the capture and its take folder go
            queue,   // sendable, after the upload before it
            send
        };

        Action action = none;
        int reason = blockedNone;
    };

    Verdict judge (const CaptureEngine::Result& result, const Facts& facts);

    /** After a stem export the engine is not armed until the DAW has been quiet for exportSettleMs. */
    bool isCoolingDown();

    /** The last capture that noteCapture saw. */
    int getLastCaptureNumber() const noexcept { return lastCaptureNumber; }
    juce::uint32 getCaptureEndTime() const noexcept { return captureEndTime; }

private:
    juce::uint32 now() const noexcept { return clock.getMillisecondCounter(); }
    bool holdForLostAudio (const CaptureEngine::Result& result);
    void holdForCutShort (const juce::String& sentence);
    bool refuseAutomaticSend (const std::optional<juce::String>& refusal);
    bool blockForStorage (const CaptureEngine::Result& result, const juce::String& stemArchiveTitle);

    const Clock& clock;
    const CaptureEngine& engine;
    LanecastLink::MixSide& link;
    const TakeStems& stems;
    const AccountStorage& storage;
    BlockedSend& blocked;
    ExportLogWriter& log;
    bool& handled;

    int lastCaptureNumber = 0;
    int lostAudioCheckedCapture = 0;
    juce::uint32 captureEndTime = 0;
    bool cooldown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomaticSendRules)
};
