#pragma once

#include "tests/support/FakeVelmoraService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** One Velmora account as the fake service answers for it: sign-in links (started, polled, claimed by
    the test in place of the phone app, confirmed or cancelled), the identity service's custom-token
    sign-in, and the account's projects, artists and tracks with the calls that list and create them.

    Answers carry a Date header from the service's own clock, which tests may set apart from the
    plug-in's. Handlers run on the service's threads; everything here is safe to call from any thread.
*/
class FakeVelmoraAccount
{
public:
    struct Link
    {
        juce::String linkId, pollSecret, url, webUrl;
        juce::int64 expiresAt = 0;
        juce::String status { "pending" }; // "pending", "claimed", "confirmed" or "cancelled"
        juce::String claimedBy, picture;
    };

    struct Project
    {
        juce::String artistId, artistName, projectId, projectName, cover, role;
        std::vector<juce::String> tracks; // JSON objects of the "tracks" array
    };

    struct Artist
    {
        juce::String artistId, artistName;
    };

    /** Answers the service's sign-in, project and track calls from now on. The service's handlers share
        the account, so that it lives as long as any of them may still run.
    */
    static std::shared_ptr<FakeVelmoraAccount> attachTo (FakeVelmoraService& service);

    /** The service's clock in ms since the Unix epoch; the Date header and link expiry follow it. */
    std::atomic<juce::int64> serviceTime { 1767323045000 };

    /** How long a new link lives on the service. */
    std::atomic<juce::int64> linkLifetime { 600000 };

    /** Set before the first poll: every status answer waits until the test releases it. */
    std::shared_ptr<FakeVelmoraService::Hold> statusHold;

    /** Claims the newest link as the phone app would, for that account; false when there is none. */
    bool claimNewestLink (const juce::String& userName, const juce::String& pictureUrl = {});

    std::vector<Link> getLinks() const;

    void addArtist (const Artist& artist);
    void addProject (const Project& project);

    /** The project most tests list: "Night Drive" by "The Lanterns" (a1, p1), for a member, with "Intro"
        (t1, 1 version) and "Harbour Lights" (t2, 7 versions).
    */
    static Project nightDrive();
    std::vector<Project> getProjects() const;

    /** The Date header value of a moment. */
    static juce::String httpDate (juce::int64 millisecondsSinceEpoch);

    static inline const juce::String refreshToken { "linked-refresh-token" };

private:
    using Reply = FakeVelmoraService::Reply;
    using Request = FakeVelmoraService::Request;

    Reply reply (const juce::String& result) const;
    Reply startLink (const Request&);
    Reply linkStatus (const Request&);
    Reply confirmLink (const Request&);
    Reply cancelLink (const Request&);
    Reply signIn (const Request&);
    Reply listProjects (const Request&);
    Reply createProject (const Request&);
    Reply listTracks (const Request&);

    /** The link that a request names with its matching poll secret, or nullptr. */
    Link* findLink (const Request&);

    mutable std::mutex lock;
    std::vector<Link> links;
    std::vector<Project> projects;
    std::vector<Artist> artists;
};
