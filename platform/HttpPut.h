#pragma once

#include <juce_core/juce_core.h>

/** One HTTP PUT through the system's HTTP stack: the address's path and query sent exactly as given,
    the body pulled from a source with a length announced up front, and the status of the answer read
    (its body never is). Blocks the calling thread; every callback runs on that thread. */
class HttpPut
{
public:
    struct Timeouts
    {
        int connectMilliseconds = 60000;
        int sendMilliseconds = 120000;    // longest wait for the storage to take more of the body
        int receiveMilliseconds = 120000; // longest wait for the answer once the body is out
    };

    struct Request
    {
        juce::String url;              // https://, or http:// to 127.0.0.1 only
        juce::StringArray headerLines; // "Name: value", sent as they are; must hold the Content-Length
        juce::int64 contentLength = 0;
        juce::String userAgent;
        Timeouts timeouts;
        juce::File certificateAuthorityFile; // the only CAs to trust; none means the system's
    };

    /** Supplies the body and decides, at every turn of the transfer, whether it goes on. */
    class Body
    {
    public:
        virtual ~Body() = default;

        /** Copies up to maxBytes of the body; returns the count, 0 at its end, or -1 when it failed. */
        virtual int read (char* destination, int maxBytes) = 0;

        /** Told how many body bytes have gone out; returning false stops the transfer. */
        virtual bool keepGoing (juce::int64 bytesSent) = 0;
    };

    enum class Outcome
    {
        answered,       // status holds the answer's status
        invalidAddress, // the address could not be split, or its scheme is not allowed
        bodyFailed,     // the body's source failed
        stopped,        // keepGoing returned false
        networkFailed   // errorCode holds the system's code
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
    };

    static Result send (const Request&, Body&);
};
