#include "mixvane/service/ServiceSettings.h"

#include "velmora/BuildSettings.h"

ServiceSettings ServiceSettings::create (const juce::String& cloudProjectId, const juce::String& functionsBaseUrl,
                                         const juce::String& webApiKey, const juce::String& identitySignInUrl,
                                         const juce::String& tokenRefreshUrl, const juce::String& downloadPageUrl)
{
    ServiceSettings settings;
    settings.cloudProjectId = cloudProjectId;
    settings.functionsBaseUrl = functionsBaseUrl;
    settings.webApiKey = webApiKey;
    // The header is derived only here, so a ServiceSettings filled field by field keeps an empty
    // apiKeyHeader.
    settings.apiKeyHeader = "X-Goog-Api-Key: " + webApiKey;
    settings.identitySignInUrl = identitySignInUrl;
    settings.tokenRefreshUrl = tokenRefreshUrl;
    settings.downloadPageUrl = downloadPageUrl;
    return settings;
}

ServiceSettings ServiceSettings::ofThisBuild()
{
    return create (BuildSettings::cloudProjectId, BuildSettings::functionsBaseUrl, BuildSettings::webApiKey,
                   BuildSettings::identitySignInUrl, BuildSettings::tokenRefreshUrl, BuildSettings::downloadPageUrl);
}

bool ServiceSettings::allowsLoopbackHttp() const
{
    // Only a test build names a loopback service; a release build never speaks plain http.
    for (const auto* address : { &functionsBaseUrl, &identitySignInUrl, &tokenRefreshUrl, &downloadPageUrl })
        if (isLoopbackHttpAddress (*address))
            return true;

    return false;
}

bool ServiceSettings::isPermittedAddress (const juce::String& address) const
{
    if (address.startsWithIgnoreCase ("https://"))
        return address.length() > 8 && ! address.containsAnyOf ("\r\n");

    return isLoopbackHttpAddress (address) && allowsLoopbackHttp();
}

bool ServiceSettings::isLoopbackHttpAddress (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("http://") || address.containsAnyOf ("\r\n"))
        return false;

    const auto rest = address.substring (7);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);

    // The host alone decides: "127.0.0.1.example.com" or "127.0.0.1:80@example.com" go elsewhere.
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    if (host != "127.0.0.1")
        return false;

    return ! authority.containsChar (':') || (port.isNotEmpty() && port.containsOnly ("0123456789"));
}
