#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Runs one of Ardour's command-line tools as a child process in a home folder of its own, under a time
    limit, with its output kept in a log file. Ardour's tools may spawn helpers, so a run that overstays
    its limit is ended with its whole process group.
*/
class ArdourProcess
{
public:
    struct Outcome
    {
        bool started = false;
        bool timedOut = false;
        bool stopped = false; // the caller ended it
        int exitCode = -1;    // the exit status, or 128 + the signal that ended the process
        juce::String output;  // standard output and error, the last 4,000 characters

        /** Ardour ended by itself with status 0 in time. */
        bool isClean() const noexcept { return started && ! timedOut && ! stopped && exitCode == 0; }
        juce::String describe() const;
    };

    /** Ardour's home is the given folder; everything else comes from this process's environment. */
    explicit ArdourProcess (const juce::File& homeFolder);

    /** Adds an environment variable for the tools run from now on. */
    void setVariable (const juce::String& name, const juce::String& value);

    /** Runs the program and waits for it at most timeoutMs, calling whileRunning about every 50 ms; the
        run ends early when whileRunning returns false.
    */
    Outcome run (const juce::StringArray& arguments, int timeoutMs, const std::function<bool()>& whileRunning = {});

private:
    juce::File home;
    juce::StringPairArray variables;
    int runCount = 0;

    JUCE_DECLARE_NON_COPYABLE (ArdourProcess)
};
