#pragma once

#include <juce_core/juce_core.h>

/** One blocking HTTP exchange: a request out, its whole answer in. The transport under every call
    to the Velmora service; run it on a pool thread only.

    Requests go through JUCE's URL streams (libcurl on Linux, WinINet on Windows; the system's trusted
    certificates). When a request names its own certificate authority file, which JUCE cannot be
    given, it goes through libcurl directly with that file as its trust store.
*/
struct HttpExchange
{
    struct Request
    {
        juce::String method { "GET" }; // "GET" or "POST"
        juce::String address;          // sent exactly as given
        juce::String headers;          // header lines joined by CR LF
        juce::MemoryBlock body;
        int timeoutMilliseconds = 15000;
        juce::int64 maxAnswerBytes = -1; // a longer answer is abandoned; -1: no limit
        juce::File certificateAuthorityFile;
    };

    struct Answer
    {
        bool received = false; // false: no connection, time-out, or the answer broke off
        int status = 0;
        juce::MemoryBlock body;
        bool tooLarge = false; // the answer exceeded maxAnswerBytes and was not read to its end
    };

    static constexpr int maxRedirects = 5;

    static Answer perform (const Request& request);

private:
    static Answer performWithJuce (const Request& request);
    static Answer performWithCurl (const Request& request);
};
