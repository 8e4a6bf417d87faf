#pragma once

#include <juce_core/juce_core.h>

/** One HTTP request and its answer through the system's HTTP stack (libcurl on Linux, WinHTTP on
    Windows): every call, picture and upload goes this one way. The address's path and query are sent
    exactly as given, the body is pulled from a source with its length announced up front, redirects are
    never followed, and the answer's body is read only up to a limit. Blocks the calling thread; every
    callback runs on that thread, and a stop asked for through the body ends the exchange within 100 ms.
*/
class HttpExchange
{
public:
    struct Timeouts
    {
        int connectMilliseconds = 60000;
        int sendMilliseconds = 120000;    // longest wait for the other side to take more of the body
        int receiveMilliseconds = 120000; // longest wait for the answer, or for more of it
    };

    struct Request
    {
        juce::String method { "GET" }; // "GET", "POST" or "PUT"
        juce::String url;              // https://, or http:// to 127.0.0.1 only
        juce::StringArray headerLines; // "Name: value", sent as they are; with a body, its Content-Length
        juce::int64 contentLength = 0;
        juce::String userAgent { "Velmora Mixvane" };
        Timeouts timeouts;
        juce::int64 maxAnswerBytes = 0; // the answer's body is kept up to this; 0: it is never read
    };

    /** Supplies the body and decides, at every turn of the exchange, whether it goes on. */
    class Body
    {
    public:
        virtual ~Body() = default;

        /** Copies up to maxBytes of the body; returns the count, 0 at its end, or -1 when it failed. */
        virtual int read (char* destination, int maxBytes) = 0;

        /** Told how many body bytes have gone out; returning false stops the exchange. */
        virtual bool keepGoing (juce::int64 bytesSent) = 0;
    };

    enum class Outcome
    {
        answered,       // status (and the answer's body, when asked for) holds the answer
        invalidAddress, // the address could not be split, or its scheme is not allowed
        bodyFailed,     // the body's source failed
        stopped,        // keepGoing returned false
        networkFailed,  // errorCode holds the system's code
        answerTooLarge  // the answer's body passed maxAnswerBytes; status holds its status
    };

    /** The codes of the network failures that every platform reports alike (WinHTTP's numbers). */
    enum NetworkError
    {
        timedOut = 12002,
        nameNotResolved = 12007,
        cannotConnect = 12029,
        connectionError = 12030
    };

    struct Result
    {
        Outcome outcome = Outcome::networkFailed;
        int status = 0;
        int errorCode = 0;
        juce::MemoryBlock answer {}; // the body of the answer, when it was asked for
        juce::String date {};        // the answer's Date header as sent: the other side's clock; may be empty
    };

    /** Trusts the system's certificate authorities, as the plug-ins do. */
    HttpExchange() = default;

    /** Trusts only the authorities in a PEM file, such as a test service's own. WinHTTP cannot be given
        such a file, so on Windows every exchange through this one fails before connecting.
    */
    explicit HttpExchange (const juce::File& certificateAuthorities);

    Result send (const Request&, Body&) const;

private:
    juce::File certificateAuthorities;
};
