#pragma once

#include <juce_core/juce_core.h>

/** The deployment of the Velmora service that calls go to, and how patiently they wait for it.

    The plug-in takes the one its build was configured for; tests point one at a fake service on 127.0.0.1.
*/
struct ServiceSettings
{
    juce::String cloudProjectId;
    juce::String functionsBaseUrl;
    juce::String webApiKey;
    juce::String apiKeyHeader; // "X-Goog-Api-Key: " + webApiKey, without a line end
    juce::String identitySignInUrl;
    juce::String tokenRefreshUrl;
    juce::String downloadPageUrl;

    /** Time to connect, and the longest stall of an answer, before a call counts as unanswered. */
    int connectionTimeoutMilliseconds = 15000;

    /** Settings for the given deployment, with apiKeyHeader built from the key. */
    static ServiceSettings create (const juce::String& cloudProjectId, const juce::String& functionsBaseUrl,
                                   const juce::String& webApiKey, const juce::String& identitySignInUrl,
                                   const juce::String& tokenRefreshUrl, const juce::String& downloadPageUrl);

    /** The deployment this build was configured for. */
    static ServiceSettings ofThisBuild();

    /** True for an https:// address (any letter case), or for plain http:// to 127.0.0.1 when the
        deployment itself is on 127.0.0.1 (a test build's). Nothing else is ever requested.
    */
    bool isPermittedAddress (const juce::String& address) const;

    /** True when one of the deployment's own addresses is plain http:// to 127.0.0.1. */
    bool allowsLoopbackHttp() const;

    /** True for "http://127.0.0.1", optionally with a port, followed by the end or a path. */
    static bool isLoopbackHttpAddress (const juce::String& address);
};
