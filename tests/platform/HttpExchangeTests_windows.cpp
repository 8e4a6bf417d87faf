/*
 * Checks the Windows HTTP exchange against a loopback server that runs on a thread of its own,
 * accepts one connection, splits it into request line, header lines and body, and then either
 * answers with a fixed status or drops the connection. Most tests build a PUT through requestFor
 * and send it with a PatternBody, whose bytes follow a formula so the received body can be
 * compared byte for byte. They then check the result against what the body recorded: the byte
 * counts it was asked about and the threads that asked. The server publishes the request under its
 * lock and signals finished only after serve returns, so waitForRequest is how a test gets the
 * complete copy. The rest point at a listener that never accepts, a freed port, refused addresses
 * or a certificate authority path.
 */
#include "platform/HttpExchange.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <windows.h>
#include <winhttp.h>

namespace
{
    /** One request as the storage on loopback received it. */
    struct ReceivedRequest
    {
        // The first line of the header block without its line break, e.g. "PUT /storage/empty.wav
        // HTTP/1.1".
        juce::String requestLine;
        // The remaining lines of the header block in arrival order, still unsplit as "Name:
        // value".
        juce::StringArray headerLines;
        // Stays empty when the server was made with no status, because serve returns before
        // reading any body.
        juce::MemoryBlock body;

        // Splits each line at its first colon only, so a value that holds colons comes back whole;
        // "content-length: 0" matches "Content-Length" and gives "0".
        juce::String getHeader (const juce::String& name) const
        {
            for (const auto& line : headerLines)
                if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
                    return line.fromFirstOccurrenceOf (":", false, false).trim();

            // An empty string means the header is absent, which is how the first test checks that
            // no Transfer-Encoding was sent.
            return {};
        }
    };

    /** A storage that takes one PUT on 127.0.0.1 through the system's sockets. */
    class LoopbackStorage final : private juce::Thread
    {
    public:
        /** Answers with the status once the whole body is in, or, with no status, drops the connection
            as soon as the headers are in. */
        explicit LoopbackStorage (std::optional<int> statusToAnswer)
            : juce::Thread ("Loopback storage")
            , status (statusToAnswer)
        {
            // Port 0 lets the system pick a free port, which getBoundPort reads back; a failure is
            // only recorded, so tests assert isListening before relying on it.
            listening = listener.createListener (0, "127.0.0.1");
            startThread();
        }

        ~LoopbackStorage() override
        {
            // The flag is set before the wake connection, so run sees it on accepting that
            // connection and skips serve.
            signalThreadShouldExit();

            // A connection of our own wakes the thread when no client came.
            juce::StreamingSocket wake;
            // Gives waitForNextConnection a connection to return when no client ever came, so the
            // thread can end instead of blocking in accept.
            wake.connect ("127.0.0.1", getPort(), 1000);
            // Waits up to 10 seconds for run to return.
            stopThread (10000);
        }

        // Has no trailing slash; every path the tests append starts with "/".
        juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (getPort()); }

        int getPort() const { return listener.getBoundPort(); }

        bool isListening() const { return listening; }

        /** The request, once the thread has finished with it. */
        std::optional<ReceivedRequest> waitForRequest()
        {
            // Waits with no time limit, so it only returns once run has ended.
            finished.wait (-1);
            const juce::ScopedLock scopedLock (lock);
            // A copy; empty when the connection ended before the blank line, or when the server
            // was made with no status.
            return received;
        }

    private:
        void run() override
        {
            // Only one connection is served for the whole life of the object.
            const std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            // A null client means the accept failed.
            if (client != nullptr && ! threadShouldExit())
                serve (*client);

            // Signalled on every path, so waitForRequest wakes even when nothing was recorded.
            finished.signal();
        }

        // Waits for bytes first: the accepted socket may not block, and an empty read must mean the end.
        static int readSome (juce::StreamingSocket& client, char* buffer, int maxBytes)
        {
            // Waits up to 30 seconds; a time-out or error counts as -1, so callers treat it like
            // the peer closing.
            if (client.waitUntilReady (true, 30000) <= 0)
                return -1;

            // Non-blocking read: returns what has arrived, which after a successful wait is at
            // least one byte unless the peer closed.
            return client.read (buffer, maxBytes, false);
        }

        void serve (juce::StreamingSocket& client)
        {
            juce::MemoryBlock incoming;
            auto headerEnd = -1;

            // Keeps reading 4 KiB at a time until the blank line that ends the headers has
            // arrived.
            while (headerEnd < 0)
            {
                char buffer[4096];
                const auto count = readSome (client, buffer, sizeof (buffer));
                if (count <= 0)
                    return;

                incoming.append (buffer, (size_t) count);
                // A character index used below as a byte offset, which matches while the header
                // bytes are plain ASCII.
                headerEnd = incoming.toString().indexOf ("\r\n\r\n");
            }

            ReceivedRequest request;
            // The substring stops before the final blank line, so no empty header line is kept.
            auto lines = juce::StringArray::fromLines (incoming.toString().substring (0, headerEnd));
            request.requestLine = lines[0];
            lines.remove (0);
            request.headerLines = lines;

            // With no status the server stops right after the headers; run then destroys the
            // socket while the sender is still mid-body.
            if (! status)
                return;

            // A missing header gives 0, so no body beyond what already arrived is waited for.
            const auto length = request.getHeader ("Content-Length").getLargeIntValue();
            // Bytes that came with the headers start the body: 4096 bytes read with headerEnd at
            // 200 give 4096 - 200 - 4 = 3892 body bytes.
            request.body.append (static_cast<const char*> (incoming.getData()) + headerEnd + 4,
                                 incoming.getSize() - (size_t) headerEnd - 4);

            // Ends early on close or time-out, leaving a shorter body that the tests' comparison
            // catches.
            while ((juce::int64) request.body.getSize() < length)
            {
                char buffer[65536];
                const auto count = readSome (client, buffer, sizeof (buffer));
                if (count <= 0)
                    break;

                request.body.append (buffer, (size_t) count);
            }

            {
                const juce::ScopedLock scopedLock (lock);
                // Under the lock because waitForRequest reads the same field under it.
                received = request;
            }

            // Content-Length 0 and Connection: close tell the client there is no answer body and
            // that the socket closes after it.
            const auto answer =
                "HTTP/1.1 " + juce::String (*status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            client.write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());
        }

        // Empty means drop the connection after the headers instead of answering.
        const std::optional<int> status;
        juce::StreamingSocket listener;
        bool listening = false;
        juce::WaitableEvent finished;
        // Guards received between the server thread and the test thread.
        juce::CriticalSection lock;
        std::optional<ReceivedRequest> received;
    };

    /** A body of numbered bytes that records every turn it is asked about. */
    class PatternBody final : public HttpExchange::Body
    {
    public:
        explicit PatternBody (juce::int64 sizeToSend)
            : size (sizeToSend)
        {
        }

        // Returns -1 once position has reached failAt, otherwise copies up to maxBytes of what is
        // left and returns 0 at the end of the body.
        int read (char* destination, int maxBytes) override
        {
            // Recorded before anything else, so failing calls count too.
            callers.push_back (std::this_thread::get_id());

            // Checked before copying, so failAt 1048576 lets exactly one 1 MiB read through and
            // fails the next call.
            if (position >= failAt)
                return -1;

            // With size 1500000, position 1048576 and maxBytes 1048576 this copies the remaining
            // 451424 bytes.
            const auto count = (int) juce::jmin ((juce::int64) maxBytes, size - position);
            for (int i = 0; i < count; ++i)
                destination[i] = byteAt (position + i);

            position += count;
            return count;
        }

        // Records every turn; moved is true at the first turn or when the count differs from the
        // previous one.
        bool keepGoing (juce::int64 bytesSent) override
        {
            callers.push_back (std::this_thread::get_id());
            const bool moved = turns.empty() || turns.back() != bytesSent;
            turns.push_back (bytesSent);
            // Stops once the count reaches stopAt, or, with stopOnceStalled, at a turn that
            // repeats the last count; stopAt 1500000 lets the 1048576 turn go on and stops at
            // 1500000.
            return bytesSent < stopAt && (moved || ! stopOnceStalled);
        }

        // The offset / 251 term keeps the pattern from repeating every 256 bytes: offset 1 gives
        // 7, offset 251 gives (1757 + 1) & 0xff = 222.
        static char byteAt (juce::int64 offset) { return (char) ((offset * 7 + offset / 251) & 0xff); }

        // Rebuilds the whole body from the same formula for comparison with what the server
        // received.
        juce::MemoryBlock expectedBytes() const
        {
            juce::MemoryBlock bytes ((size_t) size);
            for (juce::int64 i = 0; i < size; ++i)
                bytes[(size_t) i] = byteAt (i);

            return bytes;
        }

        const juce::int64 size;
        juce::int64 position = 0;
        // The maximum means reads never fail unless a test lowers it.
        juce::int64 failAt = std::numeric_limits<juce::int64>::max();
        // The maximum means turns never stop for the count alone.
        juce::int64 stopAt = std::numeric_limits<juce::int64>::max();
        bool stopOnceStalled = false; // stop at the first turn that finds nothing sent since the one before
        // The bytesSent of each turn, in call order.
        std::vector<juce::int64> turns;
        // The thread of every read and keepGoing call, in call order.
        std::vector<std::thread::id> callers;
    };

    // Adds the Content-Length header itself from length, so the header and request.contentLength
    // always agree.
    HttpExchange::Request requestFor (const juce::String& url, juce::int64 length, juce::StringArray headers = {})
    {
        HttpExchange::Request request;
        request.method = "PUT";
        request.url = url;
        request.contentLength = length;
        request.userAgent = "Velmora Mixvane";
        headers.add ("Content-Length: " + juce::String (length));
        request.headerLines = headers;
        return request;
    }

    // Escaped slash, space, plus and equals signs; the first test expects the request line to
    // carry them unchanged.
    const juce::String signedPath { "/storage/audio_files/a%2Fb%20c.wav?X-Amz-Signature=ab%2Bcd%3D&X-Amz-Expires=900" };
} // namespace

// 3000000 bytes span two whole 1 MiB blocks and a last one of 902848 bytes.
TEST (HttpExchangeWindows, SendsThePathQueryHeadersAndWholeBodyAsGiven)
{
    LoopbackStorage storage (201);
    // Asserted first so a listener that failed is not mistaken for an exchange failure.
    ASSERT_TRUE (storage.isListening());

    PatternBody body (3000000);
    const auto result =
        HttpExchange().send (requestFor (storage.getBaseUrl() + signedPath, body.size, { "x-amz-acl: private" }), body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::answered) << "error " << result.errorCode;
    EXPECT_EQ (result.status, 201);

    const auto received = storage.waitForRequest();
    ASSERT_TRUE (received.has_value());
    EXPECT_EQ (received->requestLine, "PUT " + signedPath + " HTTP/1.1");
    EXPECT_EQ (received->getHeader ("x-amz-acl"), "private");
    EXPECT_EQ (received->getHeader ("Content-Length"), "3000000");
    EXPECT_EQ (received->getHeader ("User-Agent"), "Velmora Mixvane");
    EXPECT_TRUE (received->getHeader ("Transfer-Encoding").isEmpty());
    // Compares all 3000000 bytes against the formula, so any dropped, repeated or reordered block
    // fails here.
    EXPECT_TRUE (received->body == body.expectedBytes());

    // A turn after every 1 MiB block, counting up to the whole body; a slow wait may add turns in between.
    EXPECT_TRUE (std::is_sorted (body.turns.begin(), body.turns.end()));
    // The end of each block must appear among the turns.
    for (const juce::int64 blockEnd : { 1048576, 2097152, 3000000 })
        EXPECT_NE (std::find (body.turns.begin(), body.turns.end(), blockEnd), body.turns.end()) << blockEnd;

    ASSERT_FALSE (body.turns.empty());
    // The final turn reports the whole body.
    EXPECT_EQ (body.turns.back(), 3000000);
}

TEST (HttpExchangeWindows, AnEmptyBodyIsAnsweredWithNothingCounted)
{
    LoopbackStorage storage (200);
    PatternBody body (0);

    const auto result = HttpExchange().send (requestFor (storage.getBaseUrl() + "/storage/empty.wav", 0), body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::answered) << "error " << result.errorCode;
    EXPECT_EQ (result.status, 200);
    // all_of is also true when keepGoing was never called, so the test holds whether or not an
    // empty body gets turns.
    EXPECT_TRUE (std::all_of (body.turns.begin(), body.turns.end(), [] (juce::int64 sent) { return sent == 0; }));

    const auto received = storage.waitForRequest();
    ASSERT_TRUE (received.has_value());
    EXPECT_EQ (received->getHeader ("Content-Length"), "0");
    EXPECT_TRUE (received->body.isEmpty());
}

TEST (HttpExchangeWindows, TheStoragesRefusalIsItsStatus)
{
    LoopbackStorage storage (403);
    PatternBody body (1000);

    const auto result =
        HttpExchange().send (requestFor (storage.getBaseUrl() + "/storage/object.wav", body.size), body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::answered) << "error " << result.errorCode;
    // A refusal by the server is still an answered outcome that carries the server's status.
    EXPECT_EQ (result.status, 403);
}

TEST (HttpExchangeWindows, StoppingAtTheLastTurnDoesNotAwaitTheAnswer)
{
    LoopbackStorage storage (200);
    PatternBody body (1500000);
    // keepGoing only returns false at the turn reporting all 1500000 bytes, after the body has
    // gone out.
    body.stopAt = body.size;

    const auto result =
        HttpExchange().send (requestFor (storage.getBaseUrl() + "/storage/object.wav", body.size), body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::stopped) << "error " << result.errorCode;
    // Status 0 shows the server's 200 was not waited for.
    EXPECT_EQ (result.status, 0);
}

TEST (HttpExchangeWindows, ABodyThatFailsEndsTheTransfer)
{
    LoopbackStorage storage (200);
    PatternBody body (3000000);
    // Lets the first 1 MiB through; the next read returns -1.
    body.failAt = 1048576;

    const auto result =
        HttpExchange().send (requestFor (storage.getBaseUrl() + "/storage/object.wav", body.size), body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::bodyFailed) << "error " << result.errorCode;
    ASSERT_FALSE (body.turns.empty());
    // The last turn is the end of the one block that was read.
    EXPECT_EQ (body.turns.back(), 1048576);
}

// WinHTTP ends its operations on threads of its own; the body still hears every call on the caller's thread,
// and a stop while the storage takes nothing ends the transfer long before the send time-out.
TEST (HttpExchangeWindows, AStopWhileTheStorageTakesNothingEndsTheTransferOnTheCallingThread)
{
    // Listening without ever accepting: the connection is made, but nothing of the body is read.
    juce::StreamingSocket stalledStorage;
    // The system completes connections into the backlog without an accept, so the send starts but
    // its buffers soon fill and the count stops growing.
    ASSERT_TRUE (stalledStorage.createListener (0, "127.0.0.1"));

    // 256 MiB, far more than the send buffers can hold, so the count is certain to stall.
    PatternBody body (256 * 1048576);
    // Stops at the first turn that repeats the previous count.
    body.stopOnceStalled = true;
    auto request = requestFor (
        "http://127.0.0.1:" + juce::String (stalledStorage.getBoundPort()) + "/storage/object.wav", body.size);
    // Ten minutes, so an end well within it has to come from the stop rather than from the
    // time-out.
    request.timeouts.sendMilliseconds = 600000;

    const auto result = HttpExchange().send (request, body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::stopped) << "error " << result.errorCode;
    ASSERT_GE (body.turns.size(), 2u);
    // Two equal last turns show the stop came from a stall.
    EXPECT_EQ (body.turns.back(), body.turns[body.turns.size() - 2]);
    // The stall came before the whole body was sent.
    EXPECT_LT (body.turns.back(), body.size);

    const auto caller = std::this_thread::get_id();
    // Every read and keepGoing call happened on the test's own thread.
    EXPECT_TRUE (
        std::all_of (body.callers.begin(), body.callers.end(), [&] (std::thread::id id) { return id == caller; }));
}

TEST (HttpExchangeWindows, AConnectionDroppedMidBodyIsANetworkFailure)
{
    // This server drops the connection as soon as the headers are in.
    LoopbackStorage storage (std::nullopt);
    // 8 MiB, so sending is still under way when the connection closes.
    PatternBody body (8 * 1048576);

    // Either way of reporting the drop is a failure here, so the send needs no longer than this to end.
    auto request = requestFor (storage.getBaseUrl() + "/storage/object.wav", body.size);
    request.timeouts.sendMilliseconds = 5000;
    const auto result = HttpExchange().send (request, body);

    // Wine's WinHTTP reports the drop either as a reset or as a send that never finished; the user sees
    // the same storage sentence for both.
    EXPECT_EQ (result.outcome, HttpExchange::Outcome::networkFailed);
    EXPECT_TRUE (result.errorCode == (int) HttpExchange::connectionError ||
                 result.errorCode == (int) HttpExchange::timedOut)
        << "error " << result.errorCode;
}

TEST (HttpExchangeWindows, NoListenerAtTheAddressCannotConnect)
{
    // The port of a listener closed at the end of the next block, so it has just been freed.
    int closedPort = 0;
    {
        juce::StreamingSocket listener;
        ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
        closedPort = listener.getBoundPort();
    }

    PatternBody body (10);
    const auto result = HttpExchange().send (
        requestFor ("http://127.0.0.1:" + juce::String (closedPort) + "/storage/object.wav", body.size), body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::networkFailed);
    EXPECT_EQ (result.errorCode, (int) HttpExchange::cannotConnect);
    // Position 0 shows the body was never read.
    EXPECT_EQ (body.position, 0);
}

TEST (HttpExchangeWindows, RefusesAddressesItMustNotUseBeforeAnyConnection)
{
    // A non-HTTP scheme, two host names, text that is no address, and an empty string.
    for (const auto* url : { "ftp://127.0.0.1/object.wav", "http://storage.example/object.wav",
                             "http://localhost/object.wav", "not an address", "" })
    {
        PatternBody body (10);
        const auto result = HttpExchange().send (requestFor (url, body.size), body);

        EXPECT_EQ (result.outcome, HttpExchange::Outcome::invalidAddress) << url;
        // Each is refused before a single body byte is read.
        EXPECT_EQ (body.position, 0) << url;
    }
}

// WinHTTP can only trust the system's authorities, so a private one is refused rather than widened.
TEST (HttpExchangeWindows, APrivateCertificateAuthorityIsRefusedBeforeAnyConnection)
{
    TemporaryFolder folder;
    PatternBody body (10);
    auto request = requestFor ("https://127.0.0.1:1/object.wav", body.size);
    // The certificate path names a file in an empty temporary folder that is never written.
    const auto result = HttpExchange (folder.getChildFile ("authority.pem")).send (request, body);

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::networkFailed);
    EXPECT_EQ (result.errorCode, ERROR_WINHTTP_SECURE_FAILURE);
    // Position 0 shows the refusal came before the body was read.
    EXPECT_EQ (body.position, 0);
}
