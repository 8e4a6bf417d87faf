/*
 * Plays one account's server side for tests by registering its member functions as path handlers
 * on a fake HTTP service. Each handler reads the request's JSON body, reads or changes the links,
 * projects and artists under one mutex, and builds a reply. Sign-in runs in steps: startLink
 * creates a pending link, the test claims it with claimNewestLink, linkStatus polls it,
 * confirmLink turns a claimed link into a custom token, and signIn exchanges a token with that
 * prefix for fixed tokens. Most answers are wrapped as {"result":...} and carry a Date header
 * taken from serviceTime, so tests can move the service clock apart from the client's.
 */
#include "tests/support/FakeVelmoraAccount.h"

#include <ctime>

namespace
{
    // The second argument puts the JSON on one line, so the text can be spliced straight into the
    // "result" wrapper.
    juce::String jsonText (const juce::var& value)
    {
        return juce::JSON::toString (value, true);
    }

    // The returned var owns the DynamicObject by reference count. A name given twice keeps its
    // last value, because setProperty replaces the earlier one.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* result = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            result->setProperty (name, value);

        return juce::var (result);
    }
} // namespace

// Each stored lambda holds a copy of the shared_ptr, so the account lives as long as the service
// keeps any of its handlers. A second attach to the same service replaces the first account's
// handlers, because setHandler assigns by path.
std::shared_ptr<FakeVelmoraAccount> FakeVelmoraAccount::attachTo (FakeVelmoraService& service)
{
    const auto account = std::make_shared<FakeVelmoraAccount>();

    // The service is captured by reference only for these registration calls. The stored handlers
    // capture only the account and the member-function pointer that picks the answer.
    const auto handle = [&service, account] (const char* path, Reply (FakeVelmoraAccount::*answer) (const Request&)) {
        service.setHandler (path,
                            [account, answer] (const Request& request) { return ((*account).*answer) (request); });
    };

    handle ("/functions/pluginLinkStart", &FakeVelmoraAccount::startLink);
    handle ("/functions/pluginLinkStatus", &FakeVelmoraAccount::linkStatus);
    handle ("/functions/pluginLinkConfirm", &FakeVelmoraAccount::confirmLink);
    handle ("/functions/pluginLinkCancel", &FakeVelmoraAccount::cancelLink);
    handle ("/v1/accounts:signInWithCustomToken", &FakeVelmoraAccount::signIn);
    handle ("/functions/pluginListProjects", &FakeVelmoraAccount::listProjects);
    handle ("/functions/pluginCreateProject", &FakeVelmoraAccount::createProject);
    handle ("/functions/pluginListTracks", &FakeVelmoraAccount::listTracks);
    return account;
}

// Builds the form "Www, DD Mon YYYY HH:MM:SS GMT". gmtime_s and gmtime_r take their arguments in
// opposite order, hence the platform branch.
juce::String FakeVelmoraAccount::httpDate (juce::int64 millisecondsSinceEpoch)
{
    static const char* const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // Integer division drops the sub-second part: 1500 ms and 1999 ms both give second 1.
    const auto seconds = (time_t) (millisecondsSinceEpoch / 1000);
    std::tm utc {};
#if JUCE_WINDOWS
    gmtime_s (&utc, &seconds);
#else
    gmtime_r (&seconds, &utc);
#endif

    // tm_year counts from 1900, and tm_wday and tm_mon index the tables from zero. paddedLeft
    // keeps two digits, so hour 3 becomes "03".
    return juce::String (days[utc.tm_wday]) + ", " + juce::String (utc.tm_mday).paddedLeft ('0', 2) + " " +
           months[utc.tm_mon] + " " + juce::String (utc.tm_year + 1900) + " " +
           juce::String (utc.tm_hour).paddedLeft ('0', 2) + ":" + juce::String (utc.tm_min).paddedLeft ('0', 2) + ":" +
           juce::String (utc.tm_sec).paddedLeft ('0', 2) + " GMT";
}

// Expects result to be JSON text already, not a string to be quoted. The status stays at Reply's
// default. signIn and the error replies skip this step, so they carry no Date header.
FakeVelmoraAccount::Reply FakeVelmoraAccount::reply (const juce::String& result) const
{
    Reply answer;
    answer.body = R"({"result":)" + result + "}";
    answer.headers.push_back ({ "Date", httpDate (serviceTime.load()) });
    return answer;
}

//==============================================================================
FakeVelmoraAccount::Reply FakeVelmoraAccount::startLink (const Request&)
{
    // Link ids count from one by position, so the third link started is "link-3". Links are never
    // removed, so ids stay unique. The random hex part of the poll secret means a poll matches
    // only if it echoes the secret this reply returned.
    const std::lock_guard<std::mutex> guard (lock);
    Link link;
    const auto number = juce::String ((int) links.size() + 1);
    link.linkId = "link-" + number;
    link.pollSecret =
        "poll-secret-" + number + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    link.url = "https://velmora.test/l/" + link.linkId;
    link.webUrl = "https://velmora.test/signin/" + link.linkId;
    // Expiry is absolute on the service clock. With the default lifetime, a link started at T
    // expires at T + 600000. Tests therefore expire a link by advancing serviceTime rather than by
    // waiting.
    link.expiresAt = serviceTime.load() + linkLifetime.load();
    links.push_back (link);

    return reply (jsonText (object ({ { "linkId", link.linkId },
                                      { "pollSecret", link.pollSecret },
                                      { "url", link.url },
                                      { "webUrl", link.webUrl },
                                      { "expiresAt", link.expiresAt } })));
}

// Both linkId and pollSecret inside "data" must match. The caller holds lock, because the returned
// pointer points into links and a later push_back could move the vector.
FakeVelmoraAccount::Link* FakeVelmoraAccount::findLink (const Request& request)
{
    const auto data = request.getBodyJson()["data"];

    for (auto& link : links)
        if (link.linkId == data["linkId"].toString() && link.pollSecret == data["pollSecret"].toString())
            return &link;

    return nullptr;
}

// The answer object is built under the lock, and the reply after the lock is released. reply()
// reads only the atomic serviceTime. Expiry is reported only while a link is still pending, and
// the stored status never becomes "expired"; a claimed link past its expiry still answers
// "claimed".
FakeVelmoraAccount::Reply FakeVelmoraAccount::linkStatus (const Request& request)
{
    juce::var answer;
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto* link = findLink (request);

        if (link == nullptr)
            answer = object ({ { "status", "unknown" } });
        else if (link->status == "pending" && serviceTime.load() >= link->expiresAt)
            answer = object ({ { "status", "expired" } });
        else if (link->status == "claimed")
            answer = object (
                { { "status", "claimed" }, { "userName", link->claimedBy }, { "profilePicture", link->picture } });
        else
            answer = object ({ { "status", link->status } });
    }

    auto answered = reply (jsonText (answer));
    // Copied into every status reply, so each poll's answer waits at the same hold until the test
    // releases it.
    answered.hold = statusHold;
    return answered;
}

// Only a claimed link can be confirmed. An unknown link, a wrong secret, or a pending, confirmed
// or cancelled link gets 400, so confirming the same link twice fails the second time. The token
// is "custom-token-" plus the linkId, which is the prefix signIn checks.
FakeVelmoraAccount::Reply FakeVelmoraAccount::confirmLink (const Request& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto* link = findLink (request);

    if (link == nullptr || link->status != "claimed")
    {
        Reply refused;
        refused.status = 400;
        refused.body = R"({"error":{"message":"This sign-in link is no longer valid."}})";
        return refused;
    }

    link->status = "confirmed";
    return reply (jsonText (object ({ { "customToken", "custom-token-" + link->linkId } })));
}

// Always answers with an empty result, even for an unknown link. A found link becomes cancelled
// whatever its status was, confirmed included.
FakeVelmoraAccount::Reply FakeVelmoraAccount::cancelLink (const Request& request)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (auto* link = findLink (request))
        link->status = "cancelled";

    return reply ("{}");
}

// Touches neither the links nor the lock: any token with the prefix passes, whether or not its
// link was confirmed. The body is the bare object, with no "result" wrapper and no Date header.
FakeVelmoraAccount::Reply FakeVelmoraAccount::signIn (const Request& request)
{
    Reply answer;

    if (! request.getBodyJson()["token"].toString().startsWith ("custom-token-"))
    {
        answer.status = 400;
        answer.body = R"({"error":{"message":"INVALID_CUSTOM_TOKEN"}})";
        return answer;
    }

    answer.body = jsonText (object ({ { "localId", "uid-linked" },
                                      { "idToken", "linked-id-token" },
                                      { "refreshToken", refreshToken },
                                      { "expiresIn", "3600" } }));
    return answer;
}

// Claims the most recently started link whatever its status, so a cancelled or expired newest link
// becomes claimed too.
bool FakeVelmoraAccount::claimNewestLink (const juce::String& userName, const juce::String& pictureUrl)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (links.empty())
        return false;

    links.back().status = "claimed";
    links.back().claimedBy = userName;
    links.back().picture = pictureUrl;
    return true;
}

// Returns a copy, so the caller can inspect it after the lock is released.
std::vector<FakeVelmoraAccount::Link> FakeVelmoraAccount::getLinks() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return links;
}

//==============================================================================
void FakeVelmoraAccount::addArtist (const Artist& artist)
{
    const std::lock_guard<std::mutex> guard (lock);
    artists.push_back (artist);
}

// The tracks are kept as raw JSON object text, which listTracks splices into an array. The cover
// is empty.
FakeVelmoraAccount::Project FakeVelmoraAccount::nightDrive()
{
    return { "a1",
             "The Lanterns",
             "p1",
             "Night Drive",
             "",
             "Member",
             { R"json({"title":"Intro","versionCount":1,"trackId":"t1"})json",
               R"json({"title":"Harbour Lights","versionCount":7,"trackId":"t2"})json" } };
}

void FakeVelmoraAccount::addProject (const Project& project)
{
    const std::lock_guard<std::mutex> guard (lock);
    projects.push_back (project);
}

std::vector<FakeVelmoraAccount::Project> FakeVelmoraAccount::getProjects() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return projects;
}

// Projects and artists are listed separately, so an artist with no project still appears. Every
// artist's picture is sent as an empty string.
FakeVelmoraAccount::Reply FakeVelmoraAccount::listProjects (const Request&)
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::Array<juce::var> projectList, artistList;

    for (const auto& project : projects)
        projectList.add (object ({ { "artistId", project.artistId },
                                   { "artistName", project.artistName },
                                   { "projectId", project.projectId },
                                   { "projectName", project.projectName },
                                   { "cover", project.cover },
                                   { "role", project.role } }));

    for (const auto& artist : artists)
        artistList.add (
            object ({ { "artistId", artist.artistId }, { "artistName", artist.artistName }, { "picture", "" } }));

    return reply (jsonText (object ({ { "projects", projectList }, { "artists", artistList } })));
}

// Project ids count by position, so once nightDrive() (p1) has been added the next created project
// is "p2". When "newArtistName" is present it wins over "artistID". An "artistID" that matches no
// artist leaves artistName empty.
FakeVelmoraAccount::Reply FakeVelmoraAccount::createProject (const Request& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto data = request.getBodyJson()["data"];
    Project project;
    project.projectId = "p" + juce::String ((int) projects.size() + 1);
    project.projectName = data["projectName"].toString();
    project.role = "Member";

    if (data.hasProperty ("newArtistName"))
    {
        // Artist ids also count by position: with one artist stored, the new one is "a2".
        Artist artist { "a" + juce::String ((int) artists.size() + 1), data["newArtistName"].toString() };
        artists.push_back (artist);
        project.artistId = artist.artistId;
        project.artistName = artist.artistName;
    }
    else
    {
        project.artistId = data["artistID"].toString();

        for (const auto& artist : artists)
            if (artist.artistId == project.artistId)
                project.artistName = artist.artistName;
    }

    projects.push_back (project);
    return reply (jsonText (object ({ { "artistId", project.artistId },
                                      { "artistName", project.artistName },
                                      { "projectId", project.projectId },
                                      { "projectName", project.projectName } })));
}

// Answers for the first project whose id matches. An unknown id gets 404 without the Date header.
FakeVelmoraAccount::Reply FakeVelmoraAccount::listTracks (const Request& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto data = request.getBodyJson()["data"];

    for (const auto& project : projects)
    {
        if (project.projectId != data["projectId"].toString())
            continue;

        // nightDrive's two tracks become "{...},{...}" and then "[{...},{...}]", so every stored
        // track must be valid JSON object text or the array fails to parse.
        const auto tracks = juce::StringArray (project.tracks.data(), (int) project.tracks.size()).joinIntoString (",");
        return reply (jsonText (object ({ { "project", object ({ { "projectName", project.projectName },
                                                                 { "artistName", project.artistName },
                                                                 { "projectId", project.projectId },
                                                                 { "artistId", project.artistId },
                                                                 { "cover", project.cover } }) },
                                          { "role", project.role },
                                          { "tracks", juce::JSON::parse ("[" + tracks + "]") } })));
    }

    Reply missing;
    missing.status = 404;
    missing.body = R"({"error":{"message":"Project not found."}})";
    return missing;
}
