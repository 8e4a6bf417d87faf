#include "shared/capture/BusyWriterLimit.h"

BusyWriterLimit::BusyWriterLimit (int maximumBusyWriters)
    : maximumBusy (juce::jmax (1, maximumBusyWriters))
{
}

BusyWriterLimit& BusyWriterLimit::forCaptureWriters()
{
    static BusyWriterLimit limit (juce::SystemStats::getNumCpus() - 1);
    return limit;
}

int BusyWriterLimit::getWaitingCount() const
{
    const juce::ScopedLock scopedLock (lock);
    return (int) waiting.size();
}

void BusyWriterLimit::take()
{
    juce::WaitableEvent turnGiven;

    {
        const juce::ScopedLock scopedLock (lock);

        if (busy < maximumBusy && waiting.empty())
        {
            ++busy;
            return;
        }

        waiting.push_back (&turnGiven);
    }

    // The writer that gives its turn back hands it to the first in line, so the count of busy writers
    // never drops on the way.
    turnGiven.wait (-1);
}

void BusyWriterLimit::giveBack()
{
    const juce::ScopedLock scopedLock (lock);

    if (waiting.empty())
    {
        --busy;
        return;
    }

    waiting.front()->signal();
    waiting.pop_front();
}

BusyWriterLimit::Turn::Turn (BusyWriterLimit& limitToUse)
    : limit (limitToUse)
{
    limit.take();
}

BusyWriterLimit::Turn::~Turn()
{
    limit.giveBack();
}
