/*
 * Keeps the primary instance's take in the link file's header: announce writes or clears
 * nextCaptureId, adoptAnnounced copies it into captureId, reset returns the header to idle, and
 * dropIfStale renews the announced id once the tracks record under it alone. staleSince is its
 * only state of its own, set by dropIfStale and cleared by adoptAnnounced and by any tick that
 * finds no stale take.
 */
#include "mixvane/core/LinkTake.h"

#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

using LinkAtomic::exchange;
using LinkAtomic::load;

LinkTake::LinkTake (const Environment& environmentToUse, LanecastLink::MixSide& linkToUse)
    : environment (environmentToUse)
    , link (linkToUse)
{
}

juce::int64 LinkTake::announce (bool wanted)
{
    auto* file = link.getView();
    const auto primary = isMappedPrimary();

    if (file != nullptr)
    {
        link.armed = primary && wanted;

        // Clearing the id to 0 leaves nothing announced; a cleared id is renewed the next time the
        // take is wanted.
        if (primary && ! wanted)
            exchange (file->header.nextCaptureId, (juce::int64) 0);
        else if (primary && load (file->header.nextCaptureId) == 0)
            link.renewNextCaptureId();
    }

    // primary is only true with the view mapped, so file is non-null when it is read here.
    const auto next = primary ? load (file->header.nextCaptureId) : (juce::int64) 0;
    // Once adoptAnnounced has made the id current, the same id returns 0, so a take is adopted
    // once.
    return next != link.currentCaptureId ? next : 0;
}

void LinkTake::adoptAnnounced()
{
    // Read again: another module of the process may have renewed it since.
    if (const auto announced = load (link.getView()->header.nextCaptureId); announced != 0)
    {
        link.currentCaptureId = announced;
        exchange (link.getView()->header.captureId, announced);
    }

    // Its stems are this instance's, so the stale-take rule never sees them.
    staleSince = 0;
}

// Per-track instances recorded under the announced id while this instance captured nothing.
void LinkTake::dropIfStale (juce::int64 announced, bool mayBeStale, juce::uint32 now)
{
    if (announced != 0 && mayBeStale && isStale (announced))
    {
        if (staleSince == 0)
        {
            // The first stale tick only starts the timer: with staleSince 10000, the folder goes
            // at a now past 12000, such as 12001.
            staleSince = now;
            return;
        }

        if (Clock::elapsedSince (staleSince, now) <= staleTakeMs)
            return;

        deleteFolder (announced);
        link.renewNextCaptureId();
    }

    staleSince = 0;
}

bool LinkTake::isStale (juce::int64 announced) const
{
    for (const auto& slot : link.listTakeSlots (announced))
        if (slot.status == linkSlotRecording || slot.status == linkSlotDone)
            return true;

    return false;
}

void LinkTake::reset (bool deleteTakeFolder)
{
    if (deleteTakeFolder && link.currentCaptureId != 0)
        deleteFolder (link.currentCaptureId);

    link.currentCaptureId = 0;

    if (! isMappedPrimary())
        return;

    auto& header = link.getView()->header;
    exchange (header.takeState, (juce::int32) linkTakeIdle);
    exchange (header.captureId, (juce::int64) 0);

    // So that the next export never records into a take folder that was used before.
    if (load (header.nextCaptureId) != 0)
        link.renewNextCaptureId();
}

void LinkTake::deleteFolder (juce::int64 captureId) const
{
    const auto folder = LanecastLink::getTakeFolder (environment.folders, captureId);

    if (folder != juce::File() && folder.isDirectory())
        folder.deleteRecursively();
}

bool LinkTake::isMappedPrimary() const
{
    return link.getView() != nullptr && link.isPrimary();
}
