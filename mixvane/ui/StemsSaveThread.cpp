#include "mixvane/ui/StemsSaveThread.h"

StemsSaveThread::StemsSaveThread (StemUploadPlan planToSave, juce::File destinationFolder,
                                  std::shared_ptr<std::atomic<double>> sharedProgress,
                                  std::shared_ptr<std::atomic<bool>> sharedCancelFlag, SaveFunction saveFunction,
                                  FinishedFunction finished)
    : juce::Thread (threadName)
    , plan (std::move (planToSave))
    , destination (std::move (destinationFolder))
    , progress (std::move (sharedProgress))
    , cancelFlag (std::move (sharedCancelFlag))
    , save (std::move (saveFunction))
    , onFinished (std::move (finished))
{
}

StemsSaveThread::~StemsSaveThread()
{
    cancelFlag->store (true);

    // The save checks the flag after every block it writes, so the wait is short; killing the thread
    // instead would leave its files open and half written.
    stopThread (-1);
}

void StemsSaveThread::run()
{
    const auto result = save (plan, destination,
                              [this] (double fraction)
                              {
                                  if (cancelFlag->load() || threadShouldExit())
                                      return false;

                                  progress->store (fraction);
                                  return true;
                              });

    if (! cancelFlag->load() && onFinished != nullptr)
        onFinished (result);
}
