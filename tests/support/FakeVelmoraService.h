#pragma once

#include "tests/support/TemporaryFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackConnection;
class LoopbackListener;

/** An HTTP/1.1 server on 127.0.0.1 that stands in for every part of the Velmora service in tests:
    it records each request and answers as the test scripted it. */
class FakeVelmoraService
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;                                          // path + "?" + query, exactly as received
        std::vector<std::pair<juce::String, juce::String>> headers; // in order, names as received
        juce::MemoryBlock body;                                     // at most Options::maxBodyBytesToKeep bytes of it
        juce::int64 bodyBytesReceived = 0;                          // all body bytes that arrived, kept or not
        bool complete = false; // false when the client stopped sending before the body's end
        bool chunked = false;

        juce::String getHeader (const juce::String& name) const; // case-insensitive, empty if none
        bool hasHeader (const juce::String& name) const;
        juce::String getBodyText() const;
        juce::var getBodyJson() const;
        juce::String getPathWithoutQuery() const;
    };

    enum class Behaviour
    {
        answer,
        noAnswer,     // read the request, never answer until the service stops or the client gives up
        closeMidBody, // send status, headers and half the body, then close
        closeAtOnce,
        closeMidRequestBody // scripted only: read half the request's body, then close without an answer
    };

    /** Holds back the replies that carry it until the test lets them go, however long that takes: all at
        once, or one at a time in the order they reached it. Stopping the service lets them go unanswered.
    */
    class Hold
    {
    public:
        /** Lets every reply go, those held now and those that reach the hold later. */
        void release();

        /** Lets the oldest held replies go, in the order they reached the hold. */
        void releaseNext (int count = 1);

        /** How many replies wait at the hold now. */
        int getHeldCount() const;

        /** Waits until at least that many replies wait at the hold. */
        bool waitForHeld (int count, int timeoutMilliseconds) const;

    private:
        friend class FakeVelmoraService;

        /** True once the reply may go, false when the service stops first. */
        bool wait (const std::atomic<bool>& stopping);
        void wakeToStop();

        mutable std::mutex lock;
        mutable std::condition_variable changed;
        std::deque<std::uint64_t> waiting; // tickets of the held replies, oldest first
        std::uint64_t nextTicket = 0;
        bool released = false;
    };

    struct Reply
    {
        int status = 200;
        juce::String body;
        juce::String contentType = "application/json";
        int delayMilliseconds = 0;
        std::shared_ptr<Hold> hold; // when set, the reply waits, once chosen, until the hold lets it go
        Behaviour behaviour = Behaviour::answer;
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::MemoryBlock binaryBody; // sent instead of body when not empty: pictures

        /** A PNG picture of the image. */
        static Reply picture (const juce::Image& image);
    };

    struct Options
    {
        bool useTls = false; // self-signed certificate for 127.0.0.1, written to getCertificateFile(); Linux only
        juce::int64 maxBodyBytesToKeep = 64 * 1024 * 1024; // count all bytes, keep at most this many
        int port = 0; // 0: a free port; a fixed one only where a build's plug-ins expect it
    };

    FakeVelmoraService();
    explicit FakeVelmoraService (Options);
    ~FakeVelmoraService(); // stops at once, also with clients still connected

    /** The port listened on; 0 when the service could not listen (a fixed port already taken). */
    int getPort() const noexcept;
    juce::String getBaseUrl() const;       // "http://127.0.0.1:<port>" or "https://..."
    juce::File getCertificateFile() const; // PEM of the TLS certificate (TLS only)

    /** One reply for the next request to that path (without query); replies queue in order. */
    void script (const juce::String& path, Reply reply);

    /** The reply used when nothing is scripted for the path. */
    void setDefaultReply (const juce::String& path, Reply reply);

    /** Dynamic answers, used after scripted replies and before the default reply. */
    void setHandler (const juce::String& path, std::function<Reply (const Request&)> handler);

    /** How many replies wait at their holds now, on every path. */
    int getHeldCount() const;

    std::vector<Request> getRequests() const;
    std::vector<Request> getRequests (const juce::String& path) const;
    int getRequestCount (const juce::String& path) const;
    bool waitForRequestCount (const juce::String& path, int count, int timeoutMilliseconds) const;
    juce::int64 getBodyBytesReceived (const juce::String& path) const;
    void clearRequests();

private:
    struct Worker;

    void acceptConnections();
    void serve (LoopbackConnection&);
    bool readRequest (LoopbackConnection&, Request&, std::string& pending);
    void record (const Request&);
    int countRequestsLocked (const juce::String& path) const;
    bool takeScriptedRequestBodyCut (const juce::String& path);
    Reply chooseReply (const Request&);
    bool sendReply (LoopbackConnection&, const Request&, const Reply&);
    bool waitUnlessStopping (int milliseconds);
    bool waitUntilReleased (const std::shared_ptr<Hold>& hold);
    void reapFinishedWorkers();

    const Options options;
    std::unique_ptr<LoopbackListener> listener;
    std::unique_ptr<TemporaryFolder> certificateFolder;
    std::atomic<bool> stopping { false };

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<juce::String, std::deque<Reply>> scriptedReplies;
    std::map<juce::String, Reply> defaultReplies;
    std::map<juce::String, std::function<Reply (const Request&)>> handlers;
    std::vector<Request> requests;
    std::multiset<std::shared_ptr<Hold>> holdsWaitedAt; // once for each reply that waits at one
    std::list<std::unique_ptr<Worker>> workers;

    std::thread acceptThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FakeVelmoraService)
};
