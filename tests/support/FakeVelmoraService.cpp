/*
 * Runs a small HTTP/1.1 server on loopback for tests. One thread accepts connections and starts a
 * worker thread for each; each worker reads the requests on its keep-alive connection one after
 * another, records them, picks a reply and writes it. A reply comes first from the path's scripted
 * queue, then from a registered handler, then from the path's default, and otherwise is a 404. A
 * reply may delay, wait at a Hold, or break the connection in set ways. One mutex guards the
 * recorded requests, the reply tables, the worker list and the holds being waited at, and a
 * condition variable on it wakes anyone waiting for request counts or delays. The destructor sets
 * stopping, wakes delays and holds, shuts the listener and every connection, then joins all
 * threads.
 */
#include "tests/support/FakeVelmoraService.h"

#include "tests/support/LoopbackListener.h"

#include <algorithm>
#include <string>

// The serving thread sets finished last, so acceptConnections can join and remove a finished
// worker without waiting long.
struct FakeVelmoraService::Worker
{
    std::unique_ptr<LoopbackConnection> connection;
    std::thread thread;
    std::atomic<bool> finished { false };
};

namespace
{
    // A header line that reaches 1 MiB without a CRLF ends the connection instead of growing
    // pending further. Body reads use a 256 KiB stack buffer when nothing is pending.
    constexpr size_t maxHeaderBytes = 1 << 20;
    constexpr int readBlockBytes = 256 * 1024;

    // Bytes of one connection that arrived but were not consumed yet, so keep-alive requests can follow.
    class ConnectionReader
    {
    public:
        // pending belongs to serve and outlives each reader, so bytes read past one request's end
        // stay in place for the next request on the same connection.
        explicit ConnectionReader (LoopbackConnection& connectionToUse, std::string& pendingBytes)
            : connection (connectionToUse)
            , pending (pendingBytes)
        {
        }

        // Blocks until the connection yields bytes. A count of zero or less means the connection
        // ended or failed.
        bool fill()
        {
            char block[16384];
            const int count = connection.read (block, (int) sizeof (block));
            if (count <= 0)
                return false;

            pending.append (block, (size_t) count);
            return true;
        }

        // Only CRLF ends a line; a bare LF does not. The size limit is checked only when no CRLF
        // is found, so a line can pass the limit by up to one block before it is refused.
        bool readLine (std::string& line)
        {
            for (;;)
            {
                const auto end = pending.find ("\r\n");
                if (end != std::string::npos)
                {
                    line = pending.substr (0, end);
                    pending.erase (0, end + 2);
                    return true;
                }

                if (pending.size() > maxHeaderBytes || ! fill())
                    return false;
            }
        }

        /** Passes exactly numBytes to the sink, in the pieces that arrive; false when the connection ends first. */
        template <typename Sink>
        bool readExactly (juce::int64 numBytes, Sink&& sink)
        {
            // Leftover bytes in pending are delivered first, keeping keep-alive data in order.
            // After that, reads are capped at numBytes, so no byte beyond this body is consumed. A
            // numBytes of zero or less returns true at once; a missing Content-Length parses to 0
            // and lands here.
            while (numBytes > 0)
            {
                if (pending.empty())
                {
                    char block[readBlockBytes];
                    const int count =
                        connection.read (block, (int) juce::jmin ((juce::int64) sizeof (block), numBytes));
                    if (count <= 0)
                        return false;

                    sink (block, (size_t) count);
                    numBytes -= count;
                    continue;
                }

                const auto count = (size_t) juce::jmin ((juce::int64) pending.size(), numBytes);
                sink (pending.data(), count);
                pending.erase (0, count);
                numBytes -= (juce::int64) count;
            }

            return true;
        }

    private:
        LoopbackConnection& connection;
        std::string& pending;
    };

    // Counts every body byte but keeps only the first maxBytesToKeep, so huge uploads don't fill memory.
    auto bodyKeeper (FakeVelmoraService::Request& request, juce::int64 maxBytesToKeep)
    {
        // room never drops below zero. With a limit of 10 and 8 bytes kept, a 5-byte piece keeps 2
        // bytes while bodyBytesReceived grows by 5.
        return [&request, maxBytesToKeep] (const char* data, size_t numBytes)
        {
            const auto room = juce::jmax ((juce::int64) 0, maxBytesToKeep - (juce::int64) request.body.getSize());
            request.body.append (data, (size_t) juce::jmin ((juce::int64) numBytes, room));
            request.bodyBytesReceived += (juce::int64) numBytes;
        };
    }

    // Without chunked encoding, reads Content-Length bytes. With it, each chunk is a hex size
    // line, the data, then the CRLF that follows the data. A size of zero, or one that does not
    // parse, ends the chunks, and the trailers are read up to the blank line.
    bool readBody (ConnectionReader& reader, FakeVelmoraService::Request& request, juce::int64 maxBytesToKeep)
    {
        const auto keep = bodyKeeper (request, maxBytesToKeep);
        request.chunked = request.getHeader ("Transfer-Encoding").containsIgnoreCase ("chunked");

        if (! request.chunked)
            return reader.readExactly (request.getHeader ("Content-Length").getLargeIntValue(), keep);

        std::string line;

        for (;;)
        {
            if (! reader.readLine (line))
                return false;

            // Drops any ";" extension before parsing: "1a;ext=x" gives 26 bytes.
            const auto size = juce::String (line).upToFirstOccurrenceOf (";", false, false).trim().getHexValue64();
            if (size <= 0)
                break;

            if (! reader.readExactly (size, keep) || ! reader.readLine (line))
                return false;
        }

        // Trailer fields, up to the empty line that ends the message.
        do
        {
            if (! reader.readLine (line))
                return false;
        } while (! line.empty());

        return true;
    }

    // A status not listed here is sent with the phrase "Status".
    juce::String reasonPhrase (int status)
    {
        switch (status)
        {
            case 200:
                return "OK";
            case 201:
                return "Created";
            case 204:
                return "No Content";
            case 400:
                return "Bad Request";
            case 401:
                return "Unauthorized";
            case 403:
                return "Forbidden";
            case 404:
                return "Not Found";
            case 409:
                return "Conflict";
            case 429:
                return "Too Many Requests";
            case 500:
                return "Internal Server Error";
            case 502:
                return "Bad Gateway";
            case 503:
                return "Service Unavailable";
            default:
                return "Status";
        }
    }

    // Scripts, handlers and counts are keyed on the bare path, so "/a?x=1" counts as "/a".
    juce::String withoutQuery (const juce::String& target)
    {
        return target.upToFirstOccurrenceOf ("?", false, false);
    }
} // namespace

//==============================================================================
juce::String FakeVelmoraService::Request::getHeader (const juce::String& name) const
{
    // Names compare case-insensitively. For a repeated header the first one wins, and a missing
    // header gives an empty string.
    for (const auto& [headerName, value] : headers)
        if (headerName.equalsIgnoreCase (name))
            return value;

    return {};
}

bool FakeVelmoraService::Request::hasHeader (const juce::String& name) const
{
    for (const auto& header : headers)
        if (header.first.equalsIgnoreCase (name))
            return true;

    return false;
}

juce::String FakeVelmoraService::Request::getBodyText() const
{
    // body holds only the kept bytes, so for an upload larger than maxBodyBytesToKeep the text and
    // the JSON see a truncated body.
    return juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
}

juce::var FakeVelmoraService::Request::getBodyJson() const
{
    return juce::JSON::parse (getBodyText());
}

juce::String FakeVelmoraService::Request::getPathWithoutQuery() const
{
    return withoutQuery (path);
}

//==============================================================================
FakeVelmoraService::FakeVelmoraService()
    : FakeVelmoraService (Options {})
{
}

// With TLS, the listener's certificate is written to a temporary folder so a client can be pointed
// at it. The listener already exists at this point, from the initializer list. The accept thread
// starts last, once options, listener and certificate are all in place.
FakeVelmoraService::FakeVelmoraService (Options optionsToUse)
    : options (optionsToUse)
    , listener (std::make_unique<LoopbackListener> (options.port, options.useTls))
{
    if (options.useTls)
    {
        certificateFolder = std::make_unique<TemporaryFolder>();
        jassert (getPort() != 0);
        getCertificateFile().replaceWithText (listener->getCertificatePem());
    }

    acceptThread = std::thread ([this] { acceptConnections(); });
}

// Order matters here. stopping is set under the lock so that any waiter sees it. Holds are copied
// under the lock but woken outside it, because wakeToStop takes each hold's own lock. The listener
// is shut before the accept thread is joined, so the blocked accept returns.
FakeVelmoraService::~FakeVelmoraService()
{
    std::vector<std::shared_ptr<Hold>> holds;

    {
        // Under the lock, so that a thread about to wait for a held reply sees it.
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        // holdsWaitedAt has one entry per waiting reply, so a hold shared by several replies is
        // woken once for each of them.
        holds.assign (holdsWaitedAt.begin(), holdsWaitedAt.end());
    }

    changed.notify_all();

    for (auto& hold : holds)
        hold->wakeToStop();

    // Shutting the listener and every connection down wakes each thread blocked in accept, a
    // handshake, a read or a write.
    listener->shutdown();
    acceptThread.join();

    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& worker : workers)
            worker->connection->shutdown();
    }

    // Joined after the lock is released, because a worker that is still finishing may need the
    // lock in record or chooseReply.
    for (auto& worker : workers)
        worker->thread.join();

    workers.clear();
}

int FakeVelmoraService::getPort() const noexcept
{
    return listener->getPort();
}

juce::String FakeVelmoraService::getBaseUrl() const
{
    return juce::String (options.useTls ? "https" : "http") + "://127.0.0.1:" + juce::String (getPort());
}

juce::File FakeVelmoraService::getCertificateFile() const
{
    // Without TLS there is no folder, and this returns an empty File.
    return certificateFolder != nullptr ? certificateFolder->getChildFile ("fake-service.pem") : juce::File();
}

//==============================================================================
void FakeVelmoraService::script (const juce::String& path, Reply reply)
{
    // Each path has its own queue; each scripted reply is used once, in order, ahead of handlers
    // and defaults.
    const std::lock_guard<std::mutex> guard (lock);
    scriptedReplies[path].push_back (std::move (reply));
}

void FakeVelmoraService::setDefaultReply (const juce::String& path, Reply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The default is reused for every request that has no script or handler. A second call
    // replaces it.
    defaultReplies[path] = std::move (reply);
}

void FakeVelmoraService::setHandler (const juce::String& path, std::function<Reply (const Request&)> handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A handler replaces any earlier one for the path and takes priority over the default reply.
    handlers[path] = std::move (handler);
}

std::vector<FakeVelmoraService::Request> FakeVelmoraService::getRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

std::vector<FakeVelmoraService::Request> FakeVelmoraService::getRequests (const juce::String& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<Request> matching;

    for (const auto& request : requests)
        if (request.getPathWithoutQuery() == path)
            matching.push_back (request);

    return matching;
}

int FakeVelmoraService::getRequestCount (const juce::String& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return countRequestsLocked (path);
}

// The caller holds lock. path must be a bare path, because it is compared against each request's
// path with the query removed.
int FakeVelmoraService::countRequestsLocked (const juce::String& path) const
{
    int count = 0;

    for (const auto& request : requests)
        if (request.getPathWithoutQuery() == path)
            ++count;

    return count;
}

// Woken by each record call. Returns false when the timeout passes first. The count includes
// recorded requests whose bodies were cut short.
bool FakeVelmoraService::waitForRequestCount (const juce::String& path, int count, int timeoutMilliseconds) const
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds),
                             [&] { return countRequestsLocked (path) >= count; });
}

// Sums every byte received, including bytes that were not kept, so tests can check upload sizes
// beyond the keep limit.
juce::int64 FakeVelmoraService::getBodyBytesReceived (const juce::String& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::int64 total = 0;

    for (const auto& request : requests)
        if (request.getPathWithoutQuery() == path)
            total += request.bodyBytesReceived;

    return total;
}

// Clears only the recorded requests; scripts, handlers and defaults remain.
void FakeVelmoraService::clearRequests()
{
    const std::lock_guard<std::mutex> guard (lock);
    requests.clear();
}

//==============================================================================
void FakeVelmoraService::acceptConnections()
{
    // accept blocks until a connection arrives. A null result, as after the listener shuts down,
    // ends the loop.
    while (! stopping)
    {
        auto connection = listener->accept();
        if (connection == nullptr)
            break;

        // Reaping and adding happen under the lock that the destructor takes to shut workers down.
        // Reaping joins only threads that have set finished, so each join returns quickly.
        const std::lock_guard<std::mutex> guard (lock);
        reapFinishedWorkers();

        auto worker = std::make_unique<Worker>();
        worker->connection = std::move (connection);

        // A connection accepted during stop is shut at once but still gets a thread, so the
        // destructor joins every worker the same way.
        if (stopping)
            worker->connection->shutdown();

        // The Worker lives on the heap, so this reference stays valid when the vector grows. The
        // thread is assigned while the lock is still held, so reaping cannot join the worker
        // before it has a thread.
        auto& started = *worker;
        workers.push_back (std::move (worker));

        started.thread = std::thread (
            [this, &started]
            {
                serve (*started.connection);
                started.connection->shutdown();
                started.finished = true;
            });
    }
}

// The caller holds lock.
void FakeVelmoraService::reapFinishedWorkers()
{
    for (auto it = workers.begin(); it != workers.end();)
    {
        if ((*it)->finished)
        {
            (*it)->thread.join();
            it = workers.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

// A failed handshake ends the connection with nothing recorded. The loop ends on a failed read, a
// failed send, a "Connection: close" request, or a stop.
void FakeVelmoraService::serve (LoopbackConnection& connection)
{
    if (! connection.handshake())
        return;

    std::string pending;

    while (! stopping)
    {
        Request request;

        if (! readRequest (connection, request, pending))
            return;

        const auto reply = chooseReply (request);

        if (! sendReply (connection, request, reply))
            return;

        if (request.getHeader ("Connection").equalsIgnoreCase ("close"))
            return;
    }
}

bool FakeVelmoraService::readRequest (LoopbackConnection& connection, Request& request, std::string& pending)
{
    ConnectionReader reader (connection, pending);
    std::string line;

    if (! reader.readLine (line))
        return false;

    const auto requestLine =
        juce::StringArray::fromTokens (juce::String::fromUTF8 (line.data(), (int) line.size()), " ", "");
    if (requestLine.size() != 3)
        return false;

    request.method = requestLine[0];
    request.path = requestLine[1];

    for (;;)
    {
        if (! reader.readLine (line))
            return false;

        if (line.empty())
            break;

        const auto header = juce::String::fromUTF8 (line.data(), (int) line.size());
        request.headers.emplace_back (header.upToFirstOccurrenceOf (":", false, false).trim(),
                                      header.fromFirstOccurrenceOf (":", false, false).trim());
    }

    // A front-of-queue closeMidRequestBody script is taken here, before the body. Half the
    // declared length is read (a Content-Length of 1000 reads 500), the request is recorded as
    // incomplete, and the connection ends with no reply.
    if (takeScriptedRequestBodyCut (request.getPathWithoutQuery()))
    {
        reader.readExactly (request.getHeader ("Content-Length").getLargeIntValue() / 2,
                            bodyKeeper (request, options.maxBodyBytesToKeep));
        record (request);
        return false;
    }

    // The interim answer goes out before the body is read, because a client that asks for it may
    // wait for it before sending the body.
    if (request.getHeader ("Expect").equalsIgnoreCase ("100-continue") &&
        ! connection.write (juce::String ("HTTP/1.1 100 Continue\r\n\r\n")))
        return false;

    // The request is recorded even when reading the body failed, with complete set to false.
    request.complete = readBody (reader, request, options.maxBodyBytesToKeep);
    record (request);
    return request.complete;
}

// Notifies after unlocking; waitForRequestCount rechecks the count when it wakes.
void FakeVelmoraService::record (const Request& request)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
    }

    changed.notify_all();
}

// Takes the script only when the front of the queue has this behaviour; any other scripted reply
// stays for chooseReply.
bool FakeVelmoraService::takeScriptedRequestBodyCut (const juce::String& path)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto scripted = scriptedReplies.find (path);

    if (scripted == scriptedReplies.end() || scripted->second.empty() ||
        scripted->second.front().behaviour != Behaviour::closeMidRequestBody)
        return false;

    scripted->second.pop_front();
    return true;
}

FakeVelmoraService::Reply FakeVelmoraService::chooseReply (const Request& request)
{
    const auto path = request.getPathWithoutQuery();
    std::function<Reply (const Request&)> handler;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (auto scripted = scriptedReplies.find (path);
            scripted != scriptedReplies.end() && ! scripted->second.empty())
        {
            // Moved out and popped, so each scripted reply is used exactly once.
            auto reply = std::move (scripted->second.front());
            scripted->second.pop_front();
            return reply;
        }

        // The handler is copied, so it can run after the lock is released even if setHandler
        // replaces it in the meantime.
        if (auto found = handlers.find (path); found != handlers.end())
            handler = found->second;
        else if (auto fallback = defaultReplies.find (path); fallback != defaultReplies.end())
            return fallback->second;
    }

    // Called without the lock, so a handler may script or inspect the service itself.
    if (handler)
        return handler (request);

    Reply notFound;
    notFound.status = 404;
    notFound.body = R"({"error":{"message":"Not found"}})";
    return notFound;
}

bool FakeVelmoraService::sendReply (LoopbackConnection& connection, const Request& request, const Reply& reply)
{
    // The delay and the hold both come before any byte is written, so the client sees nothing
    // while they last. A stop during either ends the connection with no reply.
    if (reply.delayMilliseconds > 0 && ! waitUnlessStopping (reply.delayMilliseconds))
        return false;

    if (reply.hold != nullptr && ! waitUntilReleased (reply.hold))
        return false;

    // A closeMidRequestBody reply that comes from a default or a handler was not taken before the
    // body, so it acts like closeAtOnce.
    if (reply.behaviour == Behaviour::closeAtOnce || reply.behaviour == Behaviour::closeMidRequestBody)
        return false;

    if (reply.behaviour == Behaviour::noAnswer)
    {
        // Hold the connection open until the client gives up or the service stops.
        char discarded[4096];
        while (connection.read (discarded, (int) sizeof (discarded)) > 0)
        {
        }

        return false;
    }

    // HEAD requests and 204 or 304 replies get no body and no Content-Type or Content-Length
    // headers. A non-empty binaryBody wins over the text body.
    const bool hasBody = request.method != "HEAD" && reply.status != 204 && reply.status != 304;
    juce::MemoryBlock body;

    if (hasBody && ! reply.binaryBody.isEmpty())
        body = reply.binaryBody;
    else if (hasBody)
        body.append (reply.body.toRawUTF8(), reply.body.getNumBytesAsUTF8());

    juce::String head;
    // Status 404 gives the line "HTTP/1.1 404 Not Found".
    head << "HTTP/1.1 " << reply.status << " " << reasonPhrase (reply.status) << "\r\n";

    if (hasBody)
        head << "Content-Type: " << reply.contentType << "\r\n"
             << "Content-Length: " << (juce::int64) body.getSize() << "\r\n";

    // Extra headers come after the generated ones, so a reply header with the same name adds a
    // second line rather than replacing the first.
    for (const auto& [name, value] : reply.headers)
        head << name << ": " << value << "\r\n";

    head << "\r\n";

    // The full headers go out, then half the body, so Content-Length promises more than arrives: a
    // 10-byte body sends 5. The write results are ignored because the connection ends anyway.
    if (reply.behaviour == Behaviour::closeMidBody)
    {
        connection.write (head);
        connection.write (body.getData(), body.getSize() / 2);
        return false;
    }

    return connection.write (head) && connection.write (body.getData(), body.getSize());
}

// Encodes the image as PNG into binaryBody; the status and the other fields keep Reply's defaults.
FakeVelmoraService::Reply FakeVelmoraService::Reply::picture (const juce::Image& image)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);

    Reply reply;
    reply.contentType = "image/png";
    reply.binaryBody = png.getMemoryBlock();
    return reply;
}

int FakeVelmoraService::getHeldCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    int count = 0;

    // upper_bound skips repeated entries, so each Hold is counted once. Two replies waiting at the
    // same hold add 2, not 4.
    for (auto hold = holdsWaitedAt.begin(); hold != holdsWaitedAt.end(); hold = holdsWaitedAt.upper_bound (*hold))
        count += (*hold)->getHeldCount();

    return count;
}

// True when the whole delay passed, false when stopping became true. Other wakeups from record
// recheck the predicate and keep waiting.
bool FakeVelmoraService::waitUnlessStopping (int milliseconds)
{
    std::unique_lock<std::mutex> guard (lock);
    return ! changed.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopping.load(); });
}

// Registration under the lock means the destructor either sets stopping first, so this returns
// false, or finds this hold in holdsWaitedAt and wakes it.
bool FakeVelmoraService::waitUntilReleased (const std::shared_ptr<Hold>& hold)
{
    {
        // Registered under the lock that stopping takes, so that stopping wakes every hold waited at.
        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
            return false;

        holdsWaitedAt.insert (hold);
    }

    // Waits outside the service lock, so other connections and the test can keep using the service
    // meanwhile.
    const auto released = hold->wait (stopping);

    const std::lock_guard<std::mutex> guard (lock);
    // find removes a single entry, so other replies still waiting at the same hold stay
    // registered.
    holdsWaitedAt.erase (holdsWaitedAt.find (hold));
    return released;
}

//==============================================================================
void FakeVelmoraService::Hold::release()
{
    {
        // Release lasts: the current waiters' tickets are dropped, and any later wait returns at
        // once.
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        waiting.clear();
    }

    changed.notify_all();
}

void FakeVelmoraService::Hold::releaseNext (int count)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Lets the oldest waiters go first. With three waiting and a count of 2, the first two
        // leave. A count larger than the number waiting frees only those waiting now.
        for (; count > 0 && ! waiting.empty(); --count)
            waiting.pop_front();
    }

    changed.notify_all();
}

int FakeVelmoraService::Hold::getHeldCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) waiting.size();
}

bool FakeVelmoraService::Hold::waitForHeld (int count, int timeoutMilliseconds) const
{
    std::unique_lock<std::mutex> guard (lock);
    // Woken by wait's notify whenever a ticket is added.
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds),
                             [&] { return (int) waiting.size() >= count; });
}

bool FakeVelmoraService::Hold::wait (const std::atomic<bool>& stopping)
{
    std::unique_lock<std::mutex> guard (lock);

    // After release, returns without queuing, but still reports false when the service stops.
    if (released)
        return ! stopping;

    // Each waiter gets its own ticket and leaves once the ticket is gone from waiting, once
    // released is set, or once the service stops.
    const auto ticket = nextTicket++;
    waiting.push_back (ticket);
    changed.notify_all();

    changed.wait (
        guard, [&]
        { return stopping.load() || released || std::find (waiting.begin(), waiting.end(), ticket) == waiting.end(); });

    // A waiter woken by release or by a stop may still have its ticket queued. Removing it keeps
    // the held count right, and the notify wakes anyone in waitForHeld.
    if (const auto still = std::find (waiting.begin(), waiting.end(), ticket); still != waiting.end())
    {
        waiting.erase (still);
        changed.notify_all();
    }

    return ! stopping;
}

// The waiters' predicate reads the service's stopping flag, so this only has to wake them under
// the lock they wait with.
void FakeVelmoraService::Hold::wakeToStop()
{
    // Under the hold's lock, so that a reply about to wait sees that the service stops.
    const std::lock_guard<std::mutex> guard (lock);
    changed.notify_all();
}
