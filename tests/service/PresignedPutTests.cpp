/*
 * Tests for PresignedPut::put, which uploads one file as a single PUT and returns a PutResult with
 * a status, an error sentence and a cancelled flag. Most tests use a fixture that writes a
 * patterned file into a temporary folder and puts it to a fake service whose default reply for the
 * object path is 200. Other tests use bare loopback sockets that never read or that hold back the
 * body, so they can drive cancels, send time-outs and a file that grows mid-upload. Parameterised
 * tables check the status and sentence for each kind of answer, and the header lines built from
 * the caller's text.
 */
#include "mixvane/service/PresignedPut.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeVelmoraService.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    using Service = FakeVelmoraService;

    // Expected for a refused connection, a dead address and either time-out.
    const juce::String unreachable { "Can't reach Velmora's storage. Check your internet connection." };
    const juce::String unreadable { "The file couldn't be read." };
    // Expected when the address is malformed or not permitted, before any request is sent.
    const juce::String cannotStart { "The upload couldn't start." };

    // Fills each byte deterministically from its index, so a received body can be compared byte
    // for byte; for example, byte 2 is 14.
    juce::MemoryBlock patternBytes (size_t size)
    {
        juce::MemoryBlock bytes (size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) ((i * 7 + i / 251) & 0xff);

        return bytes;
    }

    // The rule every caller of the PUT applies.
    bool succeeded (const PutResult& result)
    {
        // For example, a 204 with no error succeeds, but a 200 with cancelled set fails, and so
        // does status 0.
        return result.error.isEmpty() && ! result.cancelled && result.status >= 200 && result.status <= 299;
    }

    // The XML error body comes with every status, including 200, so a success can only rest on the
    // status.
    Service::Reply replyWith (int status, Service::Behaviour behaviour = Service::Behaviour::answer)
    {
        Service::Reply reply;
        reply.status = status;
        reply.body = "<Error>storage says no</Error>";
        reply.contentType = "application/xml";
        reply.behaviour = behaviour;
        return reply;
    }

    class PresignedPutTest : public testing::Test
    {
    protected:
        // Any test that does not script the object path gets a 200.
        PresignedPutTest() { service.setDefaultReply ("/storage/object.wav", replyWith (200)); }

        juce::File makeFile (size_t size, const juce::String& name = "bounce.wav")
        {
            const auto file = folder.getChildFile (name);
            const auto bytes = patternBytes (size);
            // The stream is opened before the size check, so even a size of 0 leaves an empty file
            // on disk.
            juce::FileOutputStream stream (file);

            // An empty block has no data at all, and a stream must never be handed a null source.
            if (size > 0)
                stream.write (bytes.getData(), size);

            return file;
        }

        PutResult put (const juce::File& file, const PresignedPut::Progress& progress = {},
                       const juce::String& headers = {})
        {
            // Every fixture upload goes to the same object path on the fake service, which
            // onlyRequest then looks up.
            return PresignedPut::put (service.getBaseUrl() + "/storage/object.wav", headers, file, progress, settings);
        }

        Service::Request onlyRequest() const
        {
            const auto requests = service.getRequests ("/storage/object.wav");
            EXPECT_EQ (requests.size(), 1u);
            // With no request it returns an empty one, so the checks that follow fail instead of
            // reading past the end.
            return requests.empty() ? Service::Request() : requests.front();
        }

        TemporaryFolder folder;
        Service service;
        PresignedPut::Settings settings;
    };
} // namespace

TEST_F (PresignedPutTest, SendsTheFileAsOnePutWithTheGivenPathQueryAndHeaders)
{
    const auto file = makeFile (3000000);
    // Dot segments and percent-escapes must reach the server unchanged, which the request path
    // check below confirms.
    const juce::String path =
        "/storage/./audio_files/../x%2Fy%20z.wav?X-Amz-Signature=a%2Bb%3D&X-Amz-Date=20260101T000000Z&empty=";
    std::vector<double> reports;
    service.setDefaultReply ("/storage/./audio_files/../x%2Fy%20z.wav", replyWith (200));

    const auto result = PresignedPut::put (
        service.getBaseUrl() + path, "Content-Type: audio/wav\r\ncontent-LENGTH: 5\r\n  x-meta-take :  one two \r\n",
        file,
        [&] (double fraction)
        {
            reports.push_back (fraction);
            return true;
        },
        settings);

    EXPECT_TRUE (succeeded (result)) << result.error;
    EXPECT_EQ (result.status, 200);

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ (request.method, "PUT");
    EXPECT_EQ (request.path, path);
    EXPECT_EQ (request.getHeader ("Content-Type"), "audio/wav");
    EXPECT_EQ (request.getHeader ("x-meta-take"), "one two");
    EXPECT_EQ (request.getHeader ("Content-Length"), "3000000");
    EXPECT_EQ (request.getHeader ("User-Agent"), "Velmora Mixvane");
    // The body goes out as one plain Content-Length body: no Expect header, no chunking.
    EXPECT_FALSE (request.hasHeader ("Expect"));
    EXPECT_FALSE (request.hasHeader ("Transfer-Encoding"));
    EXPECT_FALSE (request.chunked);

    // Counts Content-Length lines in any case, so a duplicate left over from the caller's headers
    // would show here.
    int contentLengthHeaders = 0;
    for (const auto& header : request.headers)
        contentLengthHeaders += header.first.equalsIgnoreCase ("Content-Length") ? 1 : 0;

    EXPECT_EQ (contentLengthHeaders, 1);
    EXPECT_TRUE (request.complete);
    EXPECT_EQ (request.body, patternBytes (3000000));

    ASSERT_FALSE (reports.empty());
    // The last report is exactly 1.0, and the reports never go down.
    EXPECT_EQ (reports.back(), 1.0);
    EXPECT_TRUE (std::is_sorted (reports.begin(), reports.end()));

    // A slow machine may report while nothing has gone out yet; a fraction is never below nothing sent.
    EXPECT_GE (reports.front(), 0.0);
}

TEST_F (PresignedPutTest, AnEmptyFileSendsNoBodyAndNoProgress)
{
    int reports = 0;
    // A 0-byte file still sends a PUT, with Content-Length 0 and no callback at all.
    const auto result = put (makeFile (0),
                             [&] (double)
                             {
                                 ++reports;
                                 return true;
                             });

    EXPECT_TRUE (succeeded (result)) << result.error;
    EXPECT_EQ (onlyRequest().getHeader ("Content-Length"), "0");
    EXPECT_EQ (onlyRequest().bodyBytesReceived, 0);
    EXPECT_EQ (reports, 0);
}

TEST (PresignedPutHeaders, KeepTheRequiredLinesAndAlwaysCarryTheRealLength)
{
    struct Case
    {
        const char* required;
        juce::StringArray expected;
    };

    // In these cases every caller line naming Content-Length, in any case, is dropped, and the
    // real length goes last. Names and values are trimmed, and lines that are blank or have an
    // empty name are dropped. A line with no colon becomes an empty-valued header. Only the first
    // colon splits, so the URL keeps its own. A bare newline ends a line as well as a CRLF does.
    const Case cases[] = {
        { "", { "Content-Length: 42" } },
        { "Content-Type: audio/wav\r\n", { "Content-Type: audio/wav", "Content-Length: 42" } },
        { "CONTENT-length: 7\r\nContent-Length:9\r\n", { "Content-Length: 42" } },
        { "  x-a  :  1 \r\n\r\n\r\n:orphan\r\n", { "x-a: 1", "Content-Length: 42" } },
        { "x-flag\nx-url: https://a:b/c\n", { "x-flag: ", "x-url: https://a:b/c", "Content-Length: 42" } },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (PresignedPut::buildHeaderLines (testCase.required, 42), testCase.expected) << testCase.required;
}

//==============================================================================
namespace
{
    // One row of the status table: the reply the storage gives, and the status and sentence the
    // PUT must return for it.
    struct PutAnswerCase
    {
        const char* name;
        Service::Reply reply;
        int status;
        juce::String error;
    };

    class PresignedPutAnswers : public PresignedPutTest, public testing::WithParamInterface<PutAnswerCase>
    {
    };
} // namespace

TEST_P (PresignedPutAnswers, GiveTheStatusAndSentence)
{
    service.script ("/storage/object.wav", GetParam().reply);

    // Only a storage that never answers is found out by the time-out; every other case is answered.
    if (GetParam().reply.behaviour == Service::Behaviour::noAnswer)
        settings.timeouts.receiveMilliseconds = 1000;

    const auto result = put (makeFile (2500000));

    EXPECT_EQ (result.status, GetParam().status);
    EXPECT_EQ (result.error, GetParam().error);
    EXPECT_FALSE (result.cancelled);
    // A row succeeds exactly when it expects no sentence.
    EXPECT_EQ (succeeded (result), GetParam().error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    StatusTable, PresignedPutAnswers,
    testing::Values (PutAnswerCase { "ok", replyWith (200), 200, {} },
                     PutAnswerCase { "created", replyWith (201), 201, {} },
                     PutAnswerCase { "noContent", replyWith (204), 204, {} },
                     PutAnswerCase { "answerCutShort", replyWith (200, Service::Behaviour::closeMidBody), 200, {} },
                     PutAnswerCase { "forbidden", replyWith (403), 403, "The upload was refused (403). Try again." },
                     PutAnswerCase { "serverError", replyWith (500), 500, "The upload was refused (500). Try again." },
                     PutAnswerCase { "droppedMidBody", replyWith (200, Service::Behaviour::closeMidRequestBody), 0,
                                     ServiceTest::hungUpStorageSentence() },
                     PutAnswerCase { "droppedBeforeAnswer", replyWith (200, Service::Behaviour::closeAtOnce), 0,
                                     ServiceTest::hungUpStorageSentence() },
                     PutAnswerCase { "neverAnswered", replyWith (200, Service::Behaviour::noAnswer), 0, unreachable }),
    NamedAfterCase());

//==============================================================================
TEST_F (PresignedPutTest, AFileThatCannotBeOpenedSendsNothing)
{
    // A missing file and a folder both fail before any connection, so the service sees no request.
    for (const auto& file : { folder.getChildFile ("missing.wav"), folder.getFolder() })
    {
        const auto result = put (file);
        EXPECT_EQ (result.error, unreadable);
        EXPECT_EQ (result.status, 0);
    }

    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (PresignedPutTest, RefusesAddressesItMustNotUse)
{
    const auto file = makeFile (10);

    for (const auto* address :
         { "not an address", "ftp://127.0.0.1/x", "http://192.0.2.1/plain-http-elsewhere", "file:///etc/hostname" })
    {
        const auto result = PresignedPut::put (address, {}, file, {}, settings);
        EXPECT_EQ (result.error, cannotStart) << address;
        EXPECT_EQ (result.status, 0);
    }
}

TEST_F (PresignedPutTest, NoServerAtTheAddressIsUnreachable)
{
    // The service is destroyed when the lambda returns, so the put goes to the port it had.
    const auto closedAddress = [&]
    {
        const Service gone;
        return gone.getBaseUrl() + "/storage/object.wav";
    }();

    const auto result = PresignedPut::put (closedAddress, {}, makeFile (10), {}, settings);
    EXPECT_EQ (result.error, unreachable);
    EXPECT_EQ (result.status, 0);
}

TEST (PresignedPutErrorText, NamesTheNetworkFailuresAndNumbersTheRest)
{
    // Each listed code maps to the unreachable sentence.
    for (const int code : { 12002, 12007, 12029, 12030 })
        EXPECT_EQ (uploadErrorText (code), unreachable);

    // Any other code, negative ones included, is quoted in the sentence, for example 12175 gives
    // "(error 12175)".
    EXPECT_EQ (uploadErrorText (12175), "The upload stopped (error 12175). Try again.");
    EXPECT_EQ (uploadErrorText (-5), "The upload stopped (error -5). Try again.");
}

//==============================================================================
namespace
{
    // A loopback peer that accepts connections but never reads, so a PUT stalls once the socket buffers fill.
    class StalledStorage
    {
    public:
        // Port 0 lets the system choose a free port, which getUrl then reads back.
        StalledStorage() { socket.createListener (0, "127.0.0.1"); }

        juce::String getUrl() const
        {
            return "http://127.0.0.1:" + juce::String (socket.getBoundPort()) + "/storage/object.wav";
        }

    private:
        juce::StreamingSocket socket;
    };
} // namespace

TEST_F (PresignedPutTest, ACancelDuringAStalledBodyStopsIt)
{
    const StalledStorage storage;
    // With a ten-minute send time-out, only the cancel can end this stall.
    settings.timeouts.sendMilliseconds = 600000;
    std::vector<double> reports;

    const auto result = PresignedPut::put (
        storage.getUrl(), {}, makeFile (64 << 20),
        [&] (double fraction)
        {
            reports.push_back (fraction);
            // Returns false on the third report, so the PUT must stop after exactly three reports
            // and short of 1.0.
            return reports.size() < 3;
        },
        settings);

    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.status, 0);
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_LT (reports.back(), 1.0);
}

TEST_F (PresignedPutTest, ABodyTheStorageStopsTakingTimesOut)
{
    const StalledStorage storage;
    // The peer never reads, so after one second the send times out and is reported as unreachable,
    // not as a cancel.
    settings.timeouts.sendMilliseconds = 1000;

    const auto result = PresignedPut::put (storage.getUrl(), {}, makeFile (64 << 20), {}, settings);

    EXPECT_EQ (result.error, unreachable);
    EXPECT_EQ (result.status, 0);
    EXPECT_FALSE (result.cancelled);
}

TEST_F (PresignedPutTest, StoppingAtTheFinalReportDoesNotAwaitTheAnswer)
{
    service.script ("/storage/object.wav", replyWith (200, Service::Behaviour::noAnswer));
    settings.timeouts.receiveMilliseconds = 600000;

    // Stops only when the fraction reaches 1.0. The ten-minute receive time-out shows that the put
    // returns without waiting for the answer that never comes.
    const auto result = put (makeFile (100000), [] (double fraction) { return fraction < 1.0; });

    EXPECT_TRUE (result.cancelled);
    EXPECT_EQ (result.status, 0);
}

TEST_F (PresignedPutTest, ACancelWhileWaitingForTheAnswerEndsTheWait)
{
    service.script ("/storage/object.wav", replyWith (200, Service::Behaviour::noAnswer));
    settings.timeouts.receiveMilliseconds = 600000;
    std::atomic<bool> cancel { false };

    std::thread canceller (
        [&]
        {
            // Sets the flag only once the whole request has reached the service, so the cancel
            // lands while the PUT is waiting for the answer.
            service.waitForRequestCount ("/storage/object.wav", 1, 30000);
            cancel = true;
        });

    // The wait can only end through this callback returning false, since the storage never answers
    // and the receive time-out is ten minutes.
    const auto result = put (makeFile (100000), [&] (double) { return ! cancel; });
    canceller.join();

    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (onlyRequest().complete);
}

namespace
{
    /** A storage that takes the head of one PUT, then holds its body back until the test lets it go on, so
        that whatever the test does meanwhile happens while the PUT is still sending. It then reads the body
        the head announced and answers 200.
    */
    class HeldStorage
    {
    public:
        struct Received
        {
            // Stays -1 until the head carries a Content-Length line, which waitForHead checks.
            juce::int64 contentLength = -1;
            std::vector<char> body;
        };

        HeldStorage()
        {
            listener.createListener (0, "127.0.0.1");
            thread = std::thread ([this] { serve(); });
        }

        ~HeldStorage()
        {
            // Releasing first lets a serve thread that is waiting for the go-ahead carry on, so
            // the join can finish.
            release();
            listener.close();

            if (thread.joinable())
                thread.join();
        }

        juce::String getUrl() const
        {
            return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/storage/object.wav";
        }

        /** True once the PUT's head has arrived: the file is open and its length announced. */
        bool waitForHead (int timeoutMilliseconds)
        {
            // False if the head never came, or came without a Content-Length.
            return headArrived.wait (timeoutMilliseconds) && received.contentLength >= 0;
        }

        void release() { released.signal(); }

        /** What arrived; waits until the storage has answered or given up. */
        const Received& finish()
        {
            // Releases in case the test never did, then joins, so received is no longer being
            // written when it is returned.
            release();

            if (thread.joinable())
                thread.join();

            return received;
        }

    private:
        void serve()
        {
            // Serves exactly one connection. A null connection makes readHead fail, and the thread
            // then returns before waiting for a release.
            const std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            const auto ended = readHead (connection.get());
            // Signalled whether or not the head was read, so waitForHead sees the failure at once
            // instead of timing out.
            headArrived.signal();

            if (! ended)
                return;

            released.wait (-1);
            char block[65536];

            // Reads just what remains of the announced length, so bytes sent beyond it are never
            // taken. For 24 MiB with nothing after the head, that is 384 reads of 64 KiB.
            while ((juce::int64) received.body.size() < received.contentLength)
            {
                const auto left = received.contentLength - (juce::int64) received.body.size();
                const auto wanted = juce::jmin ((juce::int64) sizeof (block), left);
                const auto count = connection->read (block, (int) wanted, true);

                // A blocking read that comes back short means the connection closed, so the
                // storage gives up without answering.
                if (count != (int) wanted)
                    return;

                received.body.insert (received.body.end(), block, block + count);
            }

            const juce::String answer ("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            connection->write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());
        }

        // Keeps whatever part of the body came with the head.
        bool readHead (juce::StreamingSocket* connection)
        {
            std::string text;
            char block[4096];

            while (connection != nullptr && text.find ("\r\n\r\n") == std::string::npos)
            {
                // A read that does not wait for a whole block returns at once, so it waits for data first.
                if (connection->waitUntilReady (true, -1) != 1)
                    return false;

                // Reads whatever is there, which may run past the blank line into the body.
                const auto count = connection->read (block, (int) sizeof (block), false);

                if (count <= 0)
                    return false;

                text.append (block, (size_t) count);
            }

            if (connection == nullptr)
                return false;

            // The 4 skips past the blank line's CRLF CRLF.
            const auto headEnd = text.find ("\r\n\r\n") + 4;

            for (const auto& line : juce::StringArray::fromLines (juce::String (text.substr (0, headEnd))))
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    received.contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

            // The reserve is clamped at 0, so a length still at -1 is never reserved.
            received.body.reserve ((size_t) juce::jmax ((juce::int64) 0, received.contentLength));
            received.body.insert (received.body.end(), text.begin() + (std::ptrdiff_t) headEnd, text.end());
            return true;
        }

        juce::StreamingSocket listener;
        juce::WaitableEvent headArrived, released;
        Received received;
        std::thread thread;
    };
} // namespace

// The file grows by one append between the PUT announcing its length and sending its end, which a held
// storage guarantees: the body is larger than the sockets between the two ends can hold.
TEST_F (PresignedPutTest, AFileThatGrowsDuringThePutSendsOnlyItsAnnouncedLength)
{
    // Announces 24 MiB (25165824 bytes), then appends 1 MiB once the head has arrived and before
    // the storage takes any of the body.
    constexpr size_t announcedSize = 24 << 20;
    constexpr size_t appendedSize = 1 << 20;
    const auto file = makeFile (announcedSize);
    HeldStorage storage;
    PutResult result;

    std::thread uploader ([&] { result = PresignedPut::put (storage.getUrl(), {}, file, {}, settings); });

    const auto headArrived = storage.waitForHead (60000);

    if (headArrived)
    {
        const auto more = patternBytes (appendedSize);
        // The stream is opened on an existing file, so the pattern is appended at its end.
        juce::FileOutputStream (file).write (more.getData(), more.getSize());
    }

    // Released even when the head never came, so the uploader can finish and be joined.
    storage.release();
    uploader.join();
    // Asserted only after the join, so a failure never leaves a running thread behind.
    ASSERT_TRUE (headArrived) << "the PUT never reached the storage: " << result.error;

    EXPECT_TRUE (succeeded (result)) << result.error;
    // The file did grow, yet the storage below must see the announced length and the original
    // bytes only.
    EXPECT_EQ (file.getSize(), (juce::int64) (announcedSize + appendedSize));

    const auto& received = storage.finish();
    EXPECT_EQ (received.contentLength, (juce::int64) announcedSize);
    ASSERT_EQ (received.body.size(), announcedSize);
    EXPECT_EQ (std::memcmp (received.body.data(), patternBytes (announcedSize).getData(), announcedSize), 0);
}

//==============================================================================
TEST (PresignedPutTls, VerifiesTheStorageCertificate)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("bounce.wav");
    file.replaceWithData (patternBytes (1500000).getData(), 1500000);

    Service::Options options;
    options.useTls = true;
    Service service (options);
    service.setDefaultReply ("/storage/object.wav", replyWith (200));
    const auto address = service.getBaseUrl() + "/storage/object.wav?sig=a%2Fb";

    PresignedPut::Settings trusting;
    // An exchange that trusts the service's own certificate file lets the TLS upload through, with
    // the encoded query kept as sent.
    trusting.exchange = HttpExchange (service.getCertificateFile());
    const auto trusted = PresignedPut::put (address, "Content-Type: audio/wav", file, {}, trusting);

    EXPECT_TRUE (succeeded (trusted)) << trusted.error;
    ASSERT_EQ (service.getRequestCount ("/storage/object.wav"), 1);
    EXPECT_EQ (service.getRequests().front().path, "/storage/object.wav?sig=a%2Fb");
    EXPECT_EQ (service.getRequests().front().body, patternBytes (1500000));

    // With only the system's CAs the self-signed certificate must be refused.
    const auto untrusted = PresignedPut::put (address, {}, file, {}, {});
    EXPECT_FALSE (succeeded (untrusted));
    EXPECT_EQ (untrusted.status, 0);
    EXPECT_TRUE (untrusted.error.startsWith ("The upload stopped (error ")) << untrusted.error;
    EXPECT_EQ (service.getRequestCount ("/storage/object.wav"), 1);
}
