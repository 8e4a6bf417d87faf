#include "mixvane/ui/StemsSaveThread.h"

// Everything the save thread touches: shared with the handle, so it lives as long as either needs it.
struct StemsSaveThread::Job
{
    StemUploadPlan plan;
    juce::File destination;
    std::shared_ptr<std::atomic<double>> progress;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    SaveFunction save;
    FinishedFunction onFinished;

    void run()
    {
        juce::Thread::setCurrentThreadName (threadName);

        const auto result = save (plan, destination,
                                  [this] (double fraction)
                                  {
                                      if (cancelFlag->load())
                                          return false;

                                      progress->store (fraction);
                                      return true;
                                  });

        if (! cancelFlag->load() && onFinished != nullptr)
            onFinished (result);
    }
};

StemsSaveThread::StemsSaveThread (StemUploadPlan planToSave, juce::File destinationFolder,
                                  std::shared_ptr<std::atomic<double>> sharedProgress,
                                  std::shared_ptr<std::atomic<bool>> sharedCancelFlag, SaveFunction saveFunction,
                                  FinishedFunction finished)
    : job (std::make_shared<Job>())
{
    job->plan = std::move (planToSave);
    job->destination = std::move (destinationFolder);
    job->progress = std::move (sharedProgress);
    job->cancelFlag = std::move (sharedCancelFlag);
    job->save = std::move (saveFunction);
    job->onFinished = std::move (finished);
}

StemsSaveThread::~StemsSaveThread()
{
    job->cancelFlag->store (true);

    // Normally the save stops within one block and has taken back its files when this returns. A write
    // that the destination holds (a drive that stopped answering) cannot be interrupted: the save then
    // ends on its own, and its result is dropped because its flag is set.
    if (save != nullptr)
    {
        save->askToStop();
        save->waitForEnd();
    }
}

bool StemsSaveThread::start (StemsSaveThreads& owner)
{
    save = owner.launch (
        threadName, [running = job] { running->run(); }, job->cancelFlag, job->plan.zipFile.getParentDirectory());
    return save != nullptr;
}

bool StemsSaveThread::isRunning() const
{
    return save != nullptr && ! save->hasEnded();
}
