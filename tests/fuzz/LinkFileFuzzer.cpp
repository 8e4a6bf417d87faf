#include "lanecast/LanecastProcessor.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"
#include "shared/link/LanecastLinkMixSide.h"
#include "shared/link/LanecastLinkTrackSide.h"
#include "tests/fuzz/FuzzJuce.h"
#include "tests/support/TestEnvironment.h"

#include <sys/stat.h>

#include <cstring>

// The contents of a link file that another module of the DAW process left, found when the instances of
// this one open it: a Mixvane instance's mix side, a track side, and a Lanecast processor's first ticks.
// The input fills the file's regions in this order (the rest stays zero), so that short inputs reach
// every region: the header, the 16 mix entries, then the 128 stem slots.

namespace
{
    LinkFile fileFrom (const std::uint8_t* bytes, std::size_t size)
    {
        LinkFile file {};
        const auto fill = [&bytes, &size] (void* region, std::size_t regionSize)
        {
            const auto count = std::min (size, regionSize);
            std::memcpy (region, bytes, count);
            bytes += count;
            size -= count;
        };

        fill (&file.header, sizeof (file.header));
        fill (file.mixEntries, sizeof (file.mixEntries));
        fill (file.slots, sizeof (file.slots));

        // A file of another layout is left alone unread; the readers are what this target is about.
        file.header.magic = LinkHeader::expectedMagic;
        file.header.version = LinkHeader::expectedVersion;
        return file;
    }

    void readEverything (const Environment& environment)
    {
        LanecastLink::MixSide mixSide (environment);
        LanecastLink::TrackSide trackSide (environment);
        LanecastProcessor processor (environment);

        if (mixSide.getView() == nullptr)
            __builtin_trap(); // the file was written as the readers expect: it must map

        const auto captureId = LinkAtomic::load (mixSide.getView()->header.captureId);
        const auto nextCaptureId = LinkAtomic::load (mixSide.getView()->header.nextCaptureId);

        mixSide.setLinkedTrackKey (LinkAtomic::load (mixSide.getView()->mixEntries[1].linkedTrackKey));
        mixSide.isPrimary();
        mixSide.anotherInstanceHasPrecedenceOnTrack();
        mixSide.listLiveSlots();
        mixSide.listTakeSlots (captureId);
        mixSide.listTakeSlots (nextCaptureId);
        mixSide.getTakeFolder (captureId);

        trackSide.claimOrRefreshSlot();
        trackSide.isMixAlive();
        trackSide.readTake();
        trackSide.takeRequests();
        trackSide.mayBeWrittenByPreviousOwner (captureId);

        // The processor claims its slot on the first tick and follows the take and the requests on both.
        processor.timerCallback();
        processor.timerCallback();

        mixSide.heartbeat();
        mixSide.listLiveSlots();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    static auto* const environment = new TestEnvironment();
    const auto linkFile = LanecastLink::getLinkFile (*environment);
    mkdir (linkFile.getParentDirectory().getFullPathName().toRawUTF8(), 0700);

    const auto contents = fileFrom (bytes, size);

    if (! linkFile.replaceWithData (&contents, sizeof (contents)))
        __builtin_trap();

    // The last of the handles to let go removes the file, so every input starts from its own.
    readEverything (*environment);
    FuzzJuce::dispatchPendingMessages();

    // Takes the processor may have started recording into stay out of the next input's way.
    environment->folders.getCapturesFolder().deleteRecursively();
    return 0;
}
