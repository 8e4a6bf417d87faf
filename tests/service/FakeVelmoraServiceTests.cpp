/*
 * Tests the HTTP service that other tests talk to. It listens on loopback and serves each path's
 * scripted replies in order, then the path's default, then a 404 JSON error. It records every
 * request, decoding chunked bodies and keeping only a set number of body bytes while counting them
 * all. Scripted behaviours can close mid-body, close at once or never answer, and an option turns
 * on TLS. RawClient sends exact bytes over a juce::StreamingSocket and reads until the server
 * closes, so tests see the whole raw response.
 */
#include "tests/support/FakeVelmoraService.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace
{
    using Service = FakeVelmoraService;

    // A bare client socket, so the tests control every byte that goes over the wire.
    class RawClient
    {
    public:
        // connected is declared after socket, so socket is built before connect runs in this
        // initialiser; swapping the two declarations would connect an unconstructed socket.
        explicit RawClient (int port)
            : connected (socket.connect ("127.0.0.1", port, 10000))
        {
        }

        // True only when the whole buffer was written in one call.
        bool send (const std::string& bytes)
        {
            return socket.write (bytes.data(), (int) bytes.size()) == (int) bytes.size();
        }

        /** Everything the server sends until it closes the connection. */
        std::string readUntilClosed()
        {
            std::string received;
            char block[4096];

            // Each wait allows 30 s; the loop ends on a timeout, an error, or a read of 0 bytes
            // when the server closes.
            while (socket.waitUntilReady (true, 30000) > 0)
            {
                // A non-blocking read returns whatever has arrived instead of waiting to fill the
                // 4096-byte block.
                const int count = socket.read (block, (int) sizeof (block), false);
                if (count <= 0)
                    break;

                received.append (block, (size_t) count);
            }

            return received;
        }

    private:
        juce::StreamingSocket socket;

    public:
        const bool connected;
    };

    // The default behaviour, answer, sends the full reply.
    Service::Reply reply (int status, const juce::String& body,
                          Service::Behaviour behaviour = Service::Behaviour::answer)
    {
        Service::Reply result;
        result.status = status;
        result.body = body;
        result.behaviour = behaviour;
        return result;
    }

    // EXPECT is used instead of ASSERT because the helper returns a value; a failed connection is
    // still reported, and the test gets whatever text came back.
    std::string sendAndReceive (Service& service, const std::string& request)
    {
        RawClient client (service.getPort());
        EXPECT_TRUE (client.connected);
        EXPECT_TRUE (client.send (request));
        return client.readUntilClosed();
    }
} // namespace

TEST (FakeVelmoraService, ListensOnLoopbackOnly)
{
    Service service;
    EXPECT_GT (service.getPort(), 0);
    EXPECT_EQ (service.getBaseUrl(), "http://127.0.0.1:" + juce::String (service.getPort()));
}

TEST (FakeVelmoraService, ScriptedRepliesComeInOrderThenTheDefaultThenNotFound)
{
    Service service;
    service.script ("/call", reply (201, "first"));
    service.script ("/call", reply (500, "second"));
    service.setDefaultReply ("/call", reply (200, "default"));

    // The query string does not change which route answers, but it is kept in the recorded path,
    // as the last check shows.
    const auto get = "GET /call?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

    const auto first = sendAndReceive (service, get);
    // rfind at position 0 tests that the response starts with the status line for 201.
    EXPECT_EQ (first.rfind ("HTTP/1.1 201 ", 0), 0u) << first;
    EXPECT_NE (first.find ("Content-Length: 5\r\n"), std::string::npos);
    // "first" is 5 bytes, matching the Content-Length just checked.
    EXPECT_TRUE (first.ends_with ("\r\n\r\nfirst"));

    EXPECT_TRUE (sendAndReceive (service, get).starts_with ("HTTP/1.1 500 "));
    EXPECT_TRUE (sendAndReceive (service, get).ends_with ("default"));

    const auto missing = sendAndReceive (service, "GET /other HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE (missing.starts_with ("HTTP/1.1 404 "));
    EXPECT_TRUE (missing.ends_with (R"({"error":{"message":"Not found"}})"));

    // Three requests reached /call; the one to /other is not counted for it.
    EXPECT_EQ (service.getRequestCount ("/call"), 3);
    EXPECT_EQ (service.getRequests ("/call").front().path, "/call?x=1");
}

TEST (FakeVelmoraService, RecordsPostHeadersAndBodyOverKeepAlive)
{
    Service service;
    // A handler builds each reply from the request, instead of a script giving fixed replies.
    service.setHandler ("/echo", [] (const Service::Request& request)
                        { return reply (200, request.getBodyJson()["name"].toString()); });

    // The body {"name":"Mix"} plus its newline is 15 bytes, matching Content-Length.
    const std::string post = "POST /echo HTTP/1.1\r\nX-First: a\r\ncontent-type: application/json\r\nContent-Length: "
                             "15\r\n\r\n{\"name\":\"Mix\"}\n";
    const std::string close = "GET /echo HTTP/1.1\r\nConnection: close\r\n\r\n";

    // Both requests go over one connection: the first does not ask to close, so the second is
    // answered too. The responses then run back to back, with "Mix" straight before the next
    // status line.
    const auto answers = sendAndReceive (service, post + close);
    EXPECT_NE (answers.find ("\r\n\r\nMixHTTP/1.1 200 "), std::string::npos) << answers;

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    const auto& recorded = requests.front();
    EXPECT_EQ (recorded.method, "POST");
    // Headers keep their order and spelling, while getHeader finds them regardless of case.
    ASSERT_EQ (recorded.headers.size(), 3u);
    EXPECT_EQ (recorded.headers[0].first, "X-First");
    EXPECT_EQ (recorded.headers[1].first, "content-type");
    EXPECT_EQ (recorded.getHeader ("CONTENT-TYPE"), "application/json");
    EXPECT_FALSE (recorded.hasHeader ("Authorization"));
    EXPECT_EQ (recorded.getBodyText(), "{\"name\":\"Mix\"}\n");
    EXPECT_TRUE (recorded.complete);
    EXPECT_FALSE (recorded.chunked);
}

TEST (FakeVelmoraService, DecodesChunkedBodiesAndSaysSo)
{
    Service service;
    // Chunk sizes are hexadecimal: 4 gives "abcd", and a, with its extension ignored, gives the
    // ten digits. The 0 chunk ends the body and the trailer is not part of it.
    sendAndReceive (service, "PUT /object HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                             "4\r\nabcd\r\na;ext=1\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n");

    const auto requests = service.getRequests ("/object");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (requests[0].chunked);
    EXPECT_TRUE (requests[0].complete);
    EXPECT_EQ (requests[0].getBodyText(), "abcd0123456789");
}

TEST (FakeVelmoraService, CountsEveryBodyByteButKeepsOnlyTheLimit)
{
    Service::Options options;
    options.maxBodyBytesToKeep = 10;
    Service service (options);

    const std::string body (100000, 'x');
    // All 100000 bytes are read and counted, but only the first 10 are kept.
    sendAndReceive (service, "PUT /big HTTP/1.1\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + body);

    ASSERT_EQ (service.getRequestCount ("/big"), 1);
    EXPECT_EQ (service.getRequests ("/big")[0].body.getSize(), 10u);
    EXPECT_EQ (service.getBodyBytesReceived ("/big"), 100000);
}

TEST (FakeVelmoraService, RecordsABodyCutShortWithTheBytesThatCame)
{
    Service service;

    {
        RawClient client (service.getPort());
        // The client is destroyed after 300 of the promised 1000 bytes, which closes the
        // connection mid-body.
        client.send ("PUT /cut HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string (300, 'y'));
    }

    // The request is recorded on the service's side after the close, so the test waits up to 60 s
    // for it.
    ASSERT_TRUE (service.waitForRequestCount ("/cut", 1, 60000));
    const auto request = service.getRequests ("/cut")[0];
    EXPECT_FALSE (request.complete);
    EXPECT_EQ (request.bodyBytesReceived, 300);
}

TEST (FakeVelmoraService, ClosesMidBodyOrAtOnceWhenScripted)
{
    Service service;
    service.script ("/half", reply (200, "0123456789", Service::Behaviour::closeMidBody));
    service.script ("/none", reply (200, "0123456789", Service::Behaviour::closeAtOnce));

    // The headers promise all 10 bytes but only the first 5 are sent before the close.
    const auto half = sendAndReceive (service, "GET /half HTTP/1.1\r\n\r\n");
    EXPECT_NE (half.find ("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_TRUE (half.ends_with ("\r\n\r\n01234")) << half;

    // closeAtOnce closes without sending even the headers.
    EXPECT_EQ (sendAndReceive (service, "GET /none HTTP/1.1\r\n\r\n"), "");
}

TEST (FakeVelmoraService, StopsWhileAClientWaitsForAnAnswerThatNeverComes)
{
    auto service = std::make_unique<Service>();
    service->script ("/silent", reply (200, "never", Service::Behaviour::noAnswer));

    RawClient client (service->getPort());
    ASSERT_TRUE (client.send ("GET /silent HTTP/1.1\r\n\r\n"));
    // Reading runs on another thread because it blocks until the server closes the connection.
    auto received = std::async (std::launch::async, [&] { return client.readUntilClosed(); });

    // The reset below must happen while the service holds this request unanswered.
    ASSERT_TRUE (service->waitForRequestCount ("/silent", 1, 60000));
    // Destroying the service while the request waits must return, and the client must receive no
    // bytes.
    service.reset();

    EXPECT_EQ (received.get(), "");
}

TEST (FakeVelmoraService, WritesTheCertificateOfATlsService)
{
    Service::Options options;
    options.useTls = true;
    Service service (options);

    // With TLS the base URL uses https, and the service writes its certificate to a file in PEM
    // form.
    EXPECT_TRUE (service.getBaseUrl().startsWith ("https://127.0.0.1:"));
    EXPECT_TRUE (service.getCertificateFile().loadFileAsString().startsWith ("-----BEGIN CERTIFICATE-----"));
}
