/*
 * Compares dotted version strings and runs a cached check of the service's update information on
 * the message thread. check answers from the stored Info while it is younger than
 * cacheMilliseconds; otherwise it queues the callback and starts a pool job unless one already
 * runs. The job calls the service and posts the result back, where receive stores the verdict and
 * calls every queued callback. A weak reference lets a result posted after destruction be dropped.
 */
#include "mixvane/service/UpdateCheck.h"

#include "mixvane/service/AnswerMembers.h"
#include "shared/readers/OutsideText.h"

namespace
{
    // A version part read as the C library's atoi does: white space, a sign, then digits up to the
    // first other character; no digits give 0. Saturates instead of overflowing.
    juce::int64 versionPartValue (const juce::String& part)
    {
        auto text = part.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*text))
            ++text;

        const auto negative = *text == '-';

        if (*text == '-' || *text == '+')
            ++text;

        juce::int64 value = 0;

        while (juce::CharacterFunctions::isDigit (*text))
        {
            // Capping at 1e15 keeps value * 10 within int64 however many digits follow; e.g.
            // "99999999999999999999" reads as 1e15.
            value = juce::jmin ((juce::int64) 1e15, value * 10 + (*text - '0'));
            ++text;
        }

        return negative ? -value : value;
    }

    juce::StringArray versionParts (const juce::String& version)
    {
        const auto trimmed = version.trim();

        if (trimmed.isEmpty())
            return {};

        return juce::StringArray::fromTokens (trimmed, ".", {});
    }
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsOfA = versionParts (a);
    const auto partsOfB = versionParts (b);

    // StringArray gives empty text past its end, which reads as 0, so "1.0" equals "1"; "1.10"
    // against "1.9" ties on 1, then 10 beats 9.
    for (int i = 0; i < juce::jmax (partsOfA.size(), partsOfB.size()); ++i)
    {
        const auto valueOfA = versionPartValue (partsOfA[i]);
        const auto valueOfB = versionPartValue (partsOfB[i]);

        if (valueOfA != valueOfB)
            return valueOfA < valueOfB ? -1 : 1;
    }

    return 0;
}

UpdateCheck::Info UpdateCheck::Info::fromJson (const juce::String& installedVersion, const JsonValue& answer,
                                               const juce::String& downloadPageUrl)
{
    Info result;
    result.latestVersion = AnswerMembers::shownText (answer, "latestVersion", OutsideText::lineCharacters);
    result.notes = AnswerMembers::shownText (answer, "notes", OutsideText::commentCharacters);
    result.downloadURL = downloadPageUrl;

    const auto minimum = AnswerMembers::shownText (answer, "minSupportedVersion", OutsideText::lineCharacters);

    // The minimum is tested first, so an install below it is updateRequired even without a
    // latestVersion; equal or newer than latestVersion is upToDate.
    if (minimum.isNotEmpty() && compareVersions (installedVersion, minimum) < 0)
        result.status = updateRequired;
    else if (result.latestVersion.isEmpty())
        result.status = upToDate;
    else if (compareVersions (installedVersion, result.latestVersion) < 0)
        result.status = updateAvailable;
    else
        result.status = upToDate;

    return result;
}

UpdateCheck::UpdateCheck (NetworkPool& poolToUse, const ServiceSettings& settingsToUse, const Clock& clockToUse,
                          const juce::String& installedVersionToUse)
    : pool (poolToUse)
    , settings (settingsToUse)
    , clock (clockToUse)
    , installedVersion (installedVersionToUse)
{
}

UpdateCheck::~UpdateCheck()
{
    // Clearing the weak references makes any result still queued for the message thread find no
    // object.
    masterReference.clear();
}

void UpdateCheck::check (std::function<void (const Info&)> callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto known = info.status != Info::unknown;
    // lastCheckTime is set only by a successful answer, so freshness counts only once a verdict
    // exists.
    const auto fresh = known && Clock::elapsedSince (lastCheckTime, clock.getMillisecondCounter()) < cacheMilliseconds;

    // A null callback with a fresh verdict does nothing; a null callback otherwise still starts a
    // check.
    if (fresh && ! running)
    {
        if (callback != nullptr)
            callback (info);

        return;
    }

    // A window opened while the check runs is told its verdict too, not only the one that started it.
    if (callback != nullptr)
        waiting.push_back (std::move (callback));

    if (running)
        return;

    running = true;

    // The job holds a copy of the settings and only a weak reference, so it reads no member of
    // this object off the message thread.
    pool.addJob (
        [jobSettings = settings, check = juce::WeakReference<UpdateCheck> (this)]
        {
            VelmoraApi::nameNetworkThread();
            auto result = VelmoraApi::callFunction (jobSettings, "pluginUpdateInfo", {}, {});

            juce::MessageManager::callAsync (
                [result = std::move (result), check]
                {
                    if (auto* updateCheck = check.get())
                        updateCheck->receive (result);
                });
        });
}

void UpdateCheck::receive (const VelmoraApi::Result& result)
{
    running = false;
    // The queue is emptied before the failure test, so callbacks of a failed check are dropped,
    // not kept for the next check.
    const auto callbacks = std::exchange (waiting, {});

    // A failed check is silent; the next one asks again.
    if (! result.succeeded())
        return;

    info = Info::fromJson (installedVersion, result.data, settings.downloadPageUrl);
    lastCheckTime = clock.getMillisecondCounter();

    for (const auto& callback : callbacks)
        callback (info);
}
