#include "mixvane/core/AutomaticSendRules.h"

#include "mixvane/core/ExportLog.h"
#include "mixvane/core/LostAudio.h"
#include "mixvane/stems/StemArchive.h"

#include <cmath>

AutomaticSendRules::AutomaticSendRules (const Clock& clockToUse, const CaptureEngine& engineToRead,
                                        LanecastLink::MixSide& linkToUse, const TakeStems& stemsToRead,
                                        const AccountStorage& storageToRead, BlockedSend& blockedToUse,
                                        ExportLogWriter& logToUse, bool& handledToSet)
    : clock (clockToUse)
    , engine (engineToRead)
    , link (linkToUse)
    , stems (stemsToRead)
    , storage (storageToRead)
    , blocked (blockedToUse)
    , log (logToUse)
    , handled (handledToSet)
{
}

bool AutomaticSendRules::noteCapture (const CaptureEngine::Result& result)
{
    if (result.captureNumber == lastCaptureNumber)
        return false;

    lastCaptureNumber = result.captureNumber;
    captureEndTime = now();
    handled = false;
    link.endTake();

    auto line = "recorded " + ExportLog::oneDecimal (result.seconds) + " s, started by " + result.detectedBy;

    if (result.renderSpeed > 0.0 && std::isfinite (result.renderSpeed))
        line << " (" << ExportLog::oneDecimal (result.renderSpeed) << "x real time)";

    log.queue (line);
    return true;
}

// Told once, when the stems that the take waits for have finished.
void AutomaticSendRules::noteLostAudio (const CaptureEngine::Result& result)
{
    if (lostAudioCheckedCapture == result.captureNumber)
        return;

    lostAudioCheckedCapture = result.captureNumber;

    if (const auto lost = describeLostAudio (result); lost.isNotEmpty())
        log.queue ("audio was lost while recording: " + lost);
}

juce::String AutomaticSendRules::describeLostAudio (const CaptureEngine::Result& result) const
{
    return LostAudio::describe (result, link.listTakeSlots (link.currentCaptureId));
}

AutomaticSendRules::Verdict AutomaticSendRules::judge (const CaptureEngine::Result& result, const Facts& facts)
{
    const auto isExport = engine.wasStartedByExport();

    if (facts.forApproval)
    {
        handled = true;
        blocked.set (blockedForApproval);
        return { Verdict::hold };
    }

    if (isExport && engine.getExportDetection().getOfflinePasses() > result.offlinePassesAtStart)
    {
        cooldown = true;
        return { Verdict::discard, blockedStemExport };
    }

    // A stem export's next pass starts within this time; only then is this pass known to be one.
    if (isExport && Clock::elapsedSince (captureEndTime, now()) < exportSettleMs)
        return {};

    if (facts.cutShort.isNotEmpty())
    {
        holdForCutShort (facts.cutShort);
        return { Verdict::hold };
    }

    // Whole only once its host has not gone on with the export for the whole wait.
    if (facts.mayStillGoOn)
        return {};

    if (result.peak <= 0.0f)
    {
        if (isExport)
            return { Verdict::discard, blockedSilent };

        handled = true;
        blocked.set (blockedSilent);
        return { Verdict::hold };
    }

    if (isExport && result.seconds < BlockedSend::minExportSeconds)
        return { Verdict::discard, blockedTooShort };

    if (stems.getWaitStatus (captureEndTime).waiting)
        return {};

    if (holdForLostAudio (result) || refuseAutomaticSend (facts.refusal) ||
        blockForStorage (result, facts.stemArchiveTitle))
        return { Verdict::hold };

    // Versions reach the service in the order they were recorded.
    return { facts.uploaderTaken ? Verdict::queue : Verdict::send };
}

bool AutomaticSendRules::isCoolingDown()
{
    if (cooldown && Clock::elapsedSince (engine.getExportDetection().getLastExportLikeMs(), now()) > exportSettleMs)
        cooldown = false;

    return cooldown;
}

// A take with gaps is not the version the user rendered: it waits in review, where they hear it first.
bool AutomaticSendRules::holdForLostAudio (const CaptureEngine::Result& result)
{
    if (describeLostAudio (result).isEmpty())
        return false;

    handled = true;
    blocked.set (blockedLostAudio);
    return true;
}

// The rest of the export never reached the plug-in: only exporting again gives the whole version.
void AutomaticSendRules::holdForCutShort (const juce::String& sentence)
{
    handled = true;
    blocked.setCutShort (sentence);

    // The take leaves the engine for its review: the rest of the export, perhaps still rendering, must
    // not become a take of its own.
    cooldown = true;
}

// The rule of a manual Send holds for an automatic one too: the take waits in review for its user.
bool AutomaticSendRules::refuseAutomaticSend (const std::optional<juce::String>& refusal)
{
    if (! refusal.has_value())
        return false;

    handled = true;
    log.queue ("not sent automatically: " + *refusal + "; the bounce waits in review");
    return true;
}

bool AutomaticSendRules::blockForStorage (const CaptureEngine::Result& result, const juce::String& stemArchiveTitle)
{
    if (! storage.accountKnown || storage.unlimited)
        return false;

    auto needed = juce::jmax ((juce::int64) 0, result.file.getSize());

    if (const auto plan = stems.planUpload (result, link.currentCaptureId, stemArchiveTitle))
        if (const auto zipBytes = estimateStemZip (*plan).zipBytes; zipBytes <= maximumStemZipBytes)
            needed += zipBytes;

    if (needed <= storage.getBytesLeft())
        return false;

    handled = true;
    blocked.setStorage (needed);
    return true;
}
