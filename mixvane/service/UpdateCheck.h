#pragma once

#include "mixvane/service/NetworkPool.h"
#include "mixvane/service/VelmoraApi.h"
#include "platform/Clock.h"

#include <functional>
#include <vector>

/** -1 when version a is older than b, 0 when they are equal, 1 when a is newer.
    Parts are compared as numbers ("1.10" is newer than "1.9"); a missing part counts 0.
*/
int compareVersions (const juce::String& a, const juce::String& b);

/** Asks the service, at most once an hour, whether a newer plug-in exists or the installed one is no
    longer accepted. A member of the processor, so its verdict outlives the editor. Message thread only.
*/
class UpdateCheck
{
public:
    struct Info
    {
        static constexpr int unknown = 0;
        static constexpr int upToDate = 1;
        static constexpr int updateAvailable = 2;
        static constexpr int updateRequired = 3;

        int status = unknown;
        juce::String latestVersion;
        juce::String downloadURL; // always the build's download page
        juce::String notes;

        /** The verdict of a "pluginUpdateInfo" answer for the installed version. */
        static Info fromJson (const juce::String& installedVersion, const JsonValue& answer,
                              const juce::String& downloadPageUrl);
    };

    /** How long a verdict is used before the service is asked again. */
    static constexpr juce::uint32 cacheMilliseconds = 3600000;

    UpdateCheck (NetworkPool& pool, const ServiceSettings& settings, const Clock& clock,
                 const juce::String& installedVersion);
    ~UpdateCheck();

    /** Calls back at once with a fresh verdict, or asks the service and calls back later on the message
        thread. A callback given while a check runs waits for its answer too; a failed check calls back
        nothing.
    */
    void check (std::function<void (const Info&)> callback);

    /** The last verdict; status unknown until an answer arrived. */
    const Info& getInfo() const noexcept { return info; }

private:
    void receive (const VelmoraApi::Result& result);

    NetworkPool& pool;
    const ServiceSettings settings;
    const Clock& clock;
    const juce::String installedVersion;
    Info info;
    juce::uint32 lastCheckTime = 0;
    bool running = false;
    std::vector<std::function<void (const Info&)>> waiting; // for the answer of the check that runs

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateCheck)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};
