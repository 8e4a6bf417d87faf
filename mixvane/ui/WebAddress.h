#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Addresses that reach the views from the service open in the user's browser only when they are
    plain https:// addresses: anything else could start a program or open a local file.
*/
namespace WebAddress
{
    /** Hands an address to the browser; views keep one so that tests can see what would be opened. */
    using Launcher = std::function<bool (const juce::URL&)>;

    /** The system's default browser. */
    Launcher defaultBrowser();

    /** True for "https://" (any letter case), a host, and no spaces or control characters. */
    bool isOpenable (const juce::String& address);

    /** Hands the address to the launcher only when it is openable; returns whether it did. */
    bool open (const juce::String& address, const Launcher& launcher);
} // namespace WebAddress
