#include "platform/HttpExchange.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <netdb.h>

// Curl resolves host names on its resolver thread through the C library's getaddrinfo. This program
// defines that function itself: a lookup of heldName is held until the test releases it, and then finds
// nothing (".invalid" names never resolve anywhere); every other name goes on to the C library.
namespace
{
    constexpr const char* heldName = "held-lookup.invalid";

    class HeldLookups
    {
    public:
        void enter()
        {
            std::unique_lock lock (mutex);
            ++started;
            changed.notify_all();
            changed.wait (lock, [this] { return released; });
        }

        bool waitForStart (std::chrono::milliseconds timeout)
        {
            std::unique_lock lock (mutex);
            return changed.wait_for (lock, timeout, [this] { return started > 0; });
        }

        void release()
        {
            const std::scoped_lock lock (mutex);
            released = true;
            changed.notify_all();
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool released = false;
    };

    // Never destroyed: a lookup that a failing test left held may still wait on it while the program ends.
    HeldLookups& heldLookups()
    {
        static auto* lookups = new HeldLookups();
        return *lookups;
    }
} // namespace

extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && std::strcmp (node, heldName) == 0)
    {
        heldLookups().enter();
        return EAI_NONAME;
    }

    using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto systemLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return systemLookup (node, service, hints, result);
}

namespace
{
    /** No body; goes on until the test stops it. */
    class StoppableBody final : public HttpExchange::Body
    {
    public:
        int read (char*, int) override { return 0; }
        bool keepGoing (juce::int64) override { return ! stopped.load(); }

        std::atomic<bool> stopped { false };
    };
} // namespace

TEST (HttpExchangeLookup, AStopDuringAHostNameLookupEndsTheExchangeWithoutWaitingForIt)
{
    StoppableBody body;
    HttpExchange::Request request;
    request.url = juce::String ("https://") + heldName + "/";

    HttpExchange::Result result;
    juce::WaitableEvent ended;

    std::thread exchange (
        [&]
        {
            result = HttpExchange().send (request, body);
            ended.signal();
        });

    const auto lookupStarted = heldLookups().waitForStart (std::chrono::seconds (30));
    body.stopped = true;

    EXPECT_TRUE (lookupStarted);
    EXPECT_TRUE (ended.wait (30000)) << "the exchange waited for the lookup to end";

    heldLookups().release();
    exchange.join();

    EXPECT_EQ (result.outcome, HttpExchange::Outcome::stopped);
}
