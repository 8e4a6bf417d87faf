#pragma once

#include "shared/capture/BusyWriterLimit.h"

#include <memory>
#include <vector>

/** Holds every turn of a capture writers' limit (the module's unless told), as a stalled disk holds a writer: no writer
   of the process drains its FIFO until the test releases them. No sleep, no time: the writers wait for a turn.
*/
class HeldCaptureWriters
{
public:
    explicit HeldCaptureWriters (BusyWriterLimit& limit = BusyWriterLimit::forCaptureWriters())
    {
        for (int turn = 0; turn < limit.getMaximumBusyWriters(); ++turn)
            turns.push_back (std::make_unique<BusyWriterLimit::Turn> (limit));
    }

    void release() { turns.clear(); }

private:
    std::vector<std::unique_ptr<BusyWriterLimit::Turn>> turns;
};
