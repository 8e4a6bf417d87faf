#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

/** A test program started again by one of its own tests, to stand in for a second process (another DAW,
    or a host that runs each plug-in in a process of its own).

    A test file registers a role with a body; a test starts the program in that role, and main() runs
    the body instead of the tests. Works the same on Linux and Windows.
*/
struct TestChildProcess
{
    /** The body gets the arguments that start() was given and returns the child's exit code. */
    using Body = std::function<int (const juce::StringArray& arguments)>;

    /** At static initialisation of a test file: `const bool registered = TestChildProcess::add (...)`. */
    static bool add (const juce::String& role, Body body);

    /** Starts this program in the role; null when it could not be started. */
    static std::unique_ptr<juce::ChildProcess> start (const juce::String& role, const juce::StringArray& arguments);

    /** From main(), before anything else: the exit code when this process was started in a role. */
    static std::optional<int> runIfStartedInRole (int argc, char** argv);

    /** How long either side waits for the other: generous, for a machine that runs many tests at once. */
    static constexpr int waitMilliseconds = 120'000;

    /** Waits until the file exists: how a test and its children tell each other that they are ready. */
    static bool waitForFile (const juce::File& file, int timeoutMilliseconds = waitMilliseconds);
};
