#pragma once

#include <functional>

/** Runs the JUCE message loop of a test program on the calling (message) thread. */
struct MessagePump
{
    /** Dispatches messages for the given time. */
    static void run (int milliseconds);

    /** Dispatches messages until the condition holds or the time-out passes; returns the condition. */
    static bool runUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 60000);

    /** Dispatches every message posted so far, such as the click of Button::triggerClick. */
    static bool runPending (int timeoutMilliseconds = 60000);
};
