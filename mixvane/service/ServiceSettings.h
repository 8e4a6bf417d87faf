#pragma once

#include <juce_core/juce_core.h>

/** The deployment of the Velmora service that calls go to, and how patiently they wait for it.

    The plug-in builds one from its build settings; tests point one at a fake service on 127.0.0.1.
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

    /** Plain http:// to 127.0.0.1 is accepted only when this is set (test builds and tests). */
    bool allowLoopbackHttp = false;

    /** A PEM file of extra trusted certificates, for a test service's own certificate; empty means
        the system's trust store only.
    */
    juce::File certificateAuthorityFile;

    /** Settings for the given deployment, with apiKeyHeader built from the key. */
    static ServiceSettings create (const juce::String& cloudProjectId,
                                   const juce::String& functionsBaseUrl,
                                   const juce::String& webApiKey,
                                   const juce::String& identitySignInUrl,
                                   const juce::String& tokenRefreshUrl,
                                   const juce::String& downloadPageUrl);

    /** True for an https:// address (any letter case), or for plain http:// to 127.0.0.1 when allowed.
        Nothing else is ever requested.
    */
    bool isPermittedAddress (const juce::String& address) const;

    /** True for "http://127.0.0.1", optionally with a port, followed by the end or a path. */
    static bool isLoopbackHttpAddress (const juce::String& address);
};
