/*
 * Starts a program with posix_spawn in a process group of its own, with HOME set to a folder this
 * object creates and extra variables laid over the current environment. It then polls the program
 * until it exits, until its time limit passes or until the caller's callback asks it to stop. Each
 * run sends standard output and error to a new numbered log in the home folder. The returned
 * Outcome carries the exit status and the last part of that log. Variables must be set with
 * setVariable before run for that run to see them.
 */
#include "tests/ardour/ArdourProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

juce::String ArdourProcess::Outcome::describe() const
{
    if (! started)
        return "it could not be started";

    // Timed out is checked first; run never sets both flags, so the order only decides the
    // wording.
    const auto how = timedOut  ? juce::String ("it overstayed its time limit and was stopped")
                     : stopped ? juce::String ("the test stopped it")
                               : "it ended with status " + juce::String (exitCode);
    return how + "; its last output:\n" + output;
}

ArdourProcess::ArdourProcess (const juce::File& homeFolder)
    : home (homeFolder)
{
    home.createDirectory();
    // HOME goes in with the other overrides, so a later setVariable ("HOME", ...) replaces it for
    // the runs after that call.
    setVariable ("HOME", home.getFullPathName());
}

void ArdourProcess::setVariable (const juce::String& name, const juce::String& value)
{
    variables.set (name, value);
}

ArdourProcess::Outcome ArdourProcess::run (const juce::StringArray& arguments, int timeoutMs,
                                           const std::function<bool()>& whileRunning)
{
    Outcome outcome;
    // Each run gets its own log, run-1.log, then run-2.log and so on, and the log is truncated
    // when opened.
    const auto log = home.getChildFile ("run-" + juce::String (++runCount) + ".log");

    std::vector<std::string> argumentTexts, environmentTexts;
    for (const auto& argument : arguments)
        argumentTexts.push_back (argument.toStdString());

    // An inherited variable is copied only if no override has the same name, so each name appears
    // once in the child's environment.
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text (*entry);
        if (! variables.containsKey (text.upToFirstOccurrenceOf ("=", false, false)))
            environmentTexts.push_back (*entry);
    }

    for (const auto& name : variables.getAllKeys())
        environmentTexts.push_back ((name + "=" + variables[name]).toStdString());

    // These pointers point into the strings above, which must stay alive and unchanged until
    // posix_spawn returns; both arrays end with the null pointer the call requires.
    std::vector<char*> argv, envp;
    for (auto& text : argumentTexts)
        argv.push_back (text.data());
    for (auto& text : environmentTexts)
        envp.push_back (text.data());
    argv.push_back (nullptr);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&files, STDOUT_FILENO, STDERR_FILENO);

    // A process group of its own, so that a stuck run ends with every helper it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t child = 0;
    // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
    outcome.started = posix_spawn (&child, argv[0], &files, &attributes, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&files);
    posix_spawnattr_destroy (&attributes);

    if (! outcome.started)
        return outcome;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    int status = 0;

    for (;;)
    {
        if (waitpid (child, &status, WNOHANG) == child)
            break;

        outcome.timedOut = juce::Time::getMillisecondCounter() > deadline;
        // whileRunning is called only while time remains, so at most one of timedOut and stopped
        // is ever set.
        outcome.stopped = ! outcome.timedOut && whileRunning != nullptr && ! whileRunning();

        if (outcome.timedOut || outcome.stopped)
        {
            // A negative pid targets the whole group, whose id is the child's pid because of
            // setpgroup (0); the blocking waitpid then reaps the child so status is filled.
            kill (-child, SIGKILL);
            waitpid (child, &status, 0);
            break;
        }

        juce::Thread::sleep (50);
    }

    // Helpers that outlive the tool would keep files open; the group goes with it.
    kill (-child, SIGKILL);

    // A process ended by SIGKILL, as after a timeout or a stop, reports 128 + 9 = 137.
    outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    outcome.output = log.loadFileAsString().getLastCharacters (4000);
    return outcome;
}
