/*
 * Decides which addresses may reach the browser and passes only those to a launcher, whose default
 * opens the system's browser.
 */
#include "mixvane/ui/WebAddress.h"

WebAddress::Launcher WebAddress::defaultBrowser()
{
    return [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };
}

bool WebAddress::isOpenable (const juce::String& address)
{
    constexpr int schemeLength = 8; // "https://"

    if (! address.startsWithIgnoreCase ("https://"))
        return false;

    for (auto character : address)
        if (character <= 0x20 || character == 0x7f)
            return false;

    const auto host = address.substring (schemeLength)
                          .upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);

    return host.isNotEmpty() && ! host.containsChar ('\\');
}

bool WebAddress::open (const juce::String& address, const Launcher& launcher)
{
    // Short-circuits: the launcher runs only for an openable address and a set launcher, otherwise
    // the result is false.
    return isOpenable (address) && launcher != nullptr && launcher (juce::URL (address));
}
