#pragma once

#include <atomic>
#include <memory>

/** The progress function of a pool job (a PUT, a stems archive or save): it publishes the fraction done
    to the message thread and tells the job to stop once its run was cancelled.
*/
struct JobProgress
{
    std::shared_ptr<std::atomic<double>> progress;
    std::shared_ptr<std::atomic<bool>> cancelFlag;

    /** Stores the fraction (0 to 1) and returns true, or returns false without storing once cancelled. */
    bool operator() (double fraction) const
    {
        if (cancelFlag->load())
            return false;

        progress->store (fraction);
        return true;
    }
};
