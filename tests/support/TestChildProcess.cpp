/*
 * Lets a test program run itself again as a child in a named role: add() registers role bodies,
 * start() launches the current executable with the role flag and extra arguments, and
 * runIfStartedInRole(), called from main(), runs the matching body and returns its exit code.
 * waitForFile() polls for a file the other process creates.
 */
#include "tests/support/TestChildProcess.h"

#include <map>

namespace
{
    constexpr auto roleFlag = "--velmora-child-role=";

    // A function-local static, so the map exists whenever another file's static initialiser calls
    // add(), whatever the order of initialisation.
    std::map<juce::String, TestChildProcess::Body>& roles()
    {
        static std::map<juce::String, TestChildProcess::Body> registered;
        return registered;
    }
} // namespace

bool TestChildProcess::add (const juce::String& role, Body body)
{
    // False for a role already registered; the first body is kept.
    return roles().emplace (role, std::move (body)).second;
}

std::unique_ptr<juce::ChildProcess> TestChildProcess::start (const juce::String& role,
                                                             const juce::StringArray& arguments)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray commandLine { program.getFullPathName(), roleFlag + role };
    commandLine.addArray (arguments);

    // No pipes: a child that writes more than a pipe holds would otherwise wait for us forever.
    auto child = std::make_unique<juce::ChildProcess>();
    return child->start (commandLine, 0) ? std::move (child) : nullptr;
}

std::optional<int> TestChildProcess::runIfStartedInRole (int argc, char** argv)
{
    if (argc < 2 || ! juce::String (argv[1]).startsWith (roleFlag))
        return std::nullopt;

    const auto found = roles().find (juce::String (argv[1]).fromFirstOccurrenceOf (roleFlag, false, false));

    // A role flag that names no registered role makes the child exit with 2.
    if (found == roles().end())
        return 2;

    juce::StringArray arguments;

    // Only the arguments after the role flag, so the body sees exactly what start() was given.
    for (int index = 2; index < argc; ++index)
        arguments.add (juce::String::fromUTF8 (argv[index]));

    return found->second (arguments);
}

bool TestChildProcess::waitForFile (const juce::File& file, int timeoutMilliseconds)
{
    // No message loop runs in a child, and another process creates the file: look every millisecond.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! file.exists())
    {
        // The signed difference of the two unsigned counter values stays right when the
        // millisecond counter wraps around; the last exists() catches a file created during the
        // final sleep.
        if ((juce::int32) (deadline - juce::Time::getMillisecondCounter()) <= 0)
            return file.exists();

        juce::Thread::sleep (1);
    }

    return true;
}
