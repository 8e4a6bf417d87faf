#pragma once

#include "mixvane/core/AccountStorage.h"
#include "mixvane/core/BlockedReason.h"
#include "mixvane/core/ExportLogWriter.h"
#include "mixvane/core/SharedTrackTarget.h"
#include "mixvane/service/AccountScope.h"
#include "mixvane/service/Uploader.h"

/** Why the automatic-send controller did not send the last capture, since when, and the sentence the
    capture panel and the export log show for it; a refusal the service must learn of is reported to it.
    Message thread only.
*/
class BlockedSend
{
public:
    BlockedSend (const Clock& clock, AccountScope& accountScope, const SharedTrackTarget& target,
                 const AccountStorage& storage, const Uploader& uploader, ExportLogWriter& log);

    static constexpr double minExportSeconds = 5.0;

    /** Logs the reason's sentence, unless it is blockedNone. */
    void set (int reason);

    /** The storage refusal: what the bounce and its stems needed. */
    void setStorage (juce::int64 bytesNeeded);

    /** The export went on after its recording had stopped: the sentence that says so. */
    void setCutShort (const juce::String& sentence);

    /** The blocked reason when it was set less than maxAgeMs ago, else blockedNone. */
    int getRecent (juce::uint32 maxAgeMs) const;

    juce::String getText() const;

    /** Tells the service that a send to the linked track was refused ("storage", "failed"). */
    void report (const juce::String& why, juce::int64 bytesNeeded);

    int reason = blockedNone;
    juce::uint32 reasonTime = 0;

    /** Bytes that the last storage refusal needed. */
    juce::int64 neededBytes = 0;

    /** The sentence of the last take found cut short. */
    juce::String cutShortText;

private:
    const Clock& clock;
    AccountScope& accountScope;
    const SharedTrackTarget& target;
    const AccountStorage& storage;
    const Uploader& uploader;
    ExportLogWriter& log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockedSend)
};
