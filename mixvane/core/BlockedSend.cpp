/*
 * Records why the automatic-send controller held back the last capture and when, turns that reason
 * into the sentence that the export log and capture panel show, and reports storage refusals to
 * the service. The setters that carry extra data (bytes needed, the cut-short sentence) store it
 * before calling set, because set logs the sentence at once. The timestamp lets callers use
 * getRecent to show a reason only for a limited time after it was set.
 */
#include "mixvane/core/BlockedSend.h"

#include "mixvane/core/StorageSize.h"
#include "mixvane/service/JsonObject.h"

BlockedSend::BlockedSend (const Clock& clockToUse, AccountScope& accountScopeToUse,
                          const SharedTrackTarget& targetToRead, const AccountStorage& storageToRead,
                          const Uploader& uploaderToRead, ExportLogWriter& logToUse)
    : clock (clockToUse)
    , accountScope (accountScopeToUse)
    , target (targetToRead)
    , storage (storageToRead)
    , uploader (uploaderToRead)
    , log (logToUse)
{
}

void BlockedSend::set (int newReason)
{
    reason = newReason;
    // Stamped for every reason, blockedNone included, so clearing the reason also restarts its
    // age.
    reasonTime = clock.getMillisecondCounter();

    if (reason != blockedNone)
        log.queue ("not sent automatically: " + getText());
}

void BlockedSend::setStorage (juce::int64 bytesNeeded)
{
    // Must come before set: set logs getText, which formats neededBytes for the storage sentence.
    neededBytes = bytesNeeded;
    set (blockedStorage);
    // Only the storage refusal is reported to the service; the other reasons stay local.
    report ("storage", bytesNeeded);
}

void BlockedSend::setCutShort (const juce::String& sentence)
{
    // Stored first for the same reason: getText returns this sentence for blockedCutShort while
    // set logs it.
    cutShortText = sentence;
    set (blockedCutShort);
}

int BlockedSend::getRecent (juce::uint32 maxAgeMs) const
{
    // For example, with a reason set at 1000 ms and maxAgeMs 5000, a call at 4000 ms returns the
    // reason and one at 7000 ms returns blockedNone.
    return reason != blockedNone && Clock::elapsedSince (reasonTime, clock.getMillisecondCounter()) < maxAgeMs
               ? reason
               : (int) blockedNone;
}

juce::String BlockedSend::getText() const
{
    switch (reason)
    {
        case blockedSilent:
            return "Silent bounce: not sent automatically";
        case blockedTooShort:
            return "Export shorter than " + juce::String ((int) minExportSeconds) + " s: not sent to Velmora";
        case blockedStemExport:
            return "Stem export from your DAW: not sent to Velmora";
        case blockedStorage:
            // A negative remainder, when the account is over its limit, is shown as zero bytes
            // left.
            return "Not enough storage: " + formatStorageSize (neededBytes) + " needed, " +
                   formatStorageSize (juce::jmax ((juce::int64) 0, storage.getBytesLeft())) + " left";
        case blockedForApproval:
            return "Collaborators send for approval: this bounce waits in Review";
        case blockedUploadFailed:
            return "The bounce couldn't be sent: " + uploader.getError();
        case blockedAnotherInstance:
            return "Another Velmora Mixvane in this session sends to this track. Link this one to another track";
        case blockedLostAudio:
            return "Audio was lost while recording: this bounce waits in Review";
        case blockedCutShort:
            return cutShortText;
        default:
            return {};
    }
}

void BlockedSend::report (const juce::String& why, juce::int64 bytesNeeded)
{
    const auto linked = target.get();
    // The result is ignored, so a failed report changes nothing here.
    accountScope.call ("pluginReportBlocked",
                       makeJsonObject ({ { "reason", why },
                                         { "artistID", linked.artistId },
                                         { "projectID", linked.projectId },
                                         { "trackID", linked.trackId },
                                         { "trackTitle", linked.trackTitle },
                                         { "neededBytes", bytesNeeded } }),
                       [] (const VelmoraApi::Result&) {});
}
