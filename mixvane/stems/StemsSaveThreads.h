#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The threads that save stems into folders the user chose, owned by the processor.

    A save is waited for once it is asked to stop, by its window and by this owner's end together, for at
    most stopWaitMs from that ask: a save stops within a block, unless a write that the destination holds
    (a network share that stopped answering, a pulled disk) keeps it. Such a save is left to end on its
    own, with the plug-in's module kept loaded for it, since its thread still runs the module's code.
*/
class StemsSaveThreads final
{
public:
    /** How long a save is waited for once it was asked to stop. */
    static constexpr int stopWaitMs = 1000;

    /** At the owner's end, how long a save whose bound has passed already is still given: one that the
        destination has just let go ends within it.
    */
    static constexpr int lastLookMs = 50;

    /** One save as its thread, its window and the owner share it. */
    class Save final
    {
    public:
        Save (std::shared_ptr<std::atomic<bool>> cancelFlag, juce::File takeFolder);

        /** Sets the save's cancel flag and, the first time, starts its bound. */
        void askToStop();

        /** Waits for the save's end until its bound has passed (at least extraMs from now); true once ended. */
        bool waitForEnd (int extraMs = 0);

        bool hasEnded() const { return ended.wait (0); }

        /** The take folder whose stems the save copies, for the export log when it outlives the plug-in. */
        const juce::File takeFolder;

    private:
        friend class StemsSaveThreads;

        std::shared_ptr<std::atomic<bool>> cancelFlag;
        std::atomic<bool> stopAsked { false };
        std::atomic<juce::uint32> stopDeadline { 0 };
        mutable juce::WaitableEvent ended { true };
    };

    StemsSaveThreads();

    /** Ends as stopAll does. */
    ~StemsSaveThreads();

    /** Runs the work on a thread of its own named threadName; null when no thread could start. The save's
        cancel flag is the one its work watches.
    */
    std::shared_ptr<Save> launch (const char* threadName, std::function<void()> work,
                                  std::shared_ptr<std::atomic<bool>> cancelFlag, const juce::File& takeFolder);

    /** Asks every save to stop and waits for each until its bound. A save still running then is left to end
        on its own, with the module kept loaded; the take folders of those saves are returned.
    */
    juce::Array<juce::File> stopAll();

    /** Saves whose threads have not ended yet. */
    int getRunningCount() const;

private:
    class SaveThread;

    void joinEnded();

    std::vector<std::unique_ptr<SaveThread>> threads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StemsSaveThreads)
};
