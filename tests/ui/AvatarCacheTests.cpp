/*
 * Tests AvatarCache with a fetch function that queues each download instead of running it. Each
 * test then answers the downloads one at a time. The tests show that the cache asks for one
 * picture at a time at pictureSide and keeps failed pictures so it does not ask for them again.
 * They also show it stays within maxPictures and maxBytes, favouring the addresses it was most
 * recently asked for, and that clear() empties it and ignores a download already on its way.
 */
#include "mixvane/ui/AvatarCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Downloads that wait until the test answers them, as a slow picture host does. */
    struct HeldDownloads
    {
        // One held request: the address, the side the cache asked for and the callback that hands
        // the picture back.
        struct Download
        {
            juce::String address;
            int largestSide;
            std::function<void (const juce::Image&)> done;
        };

        // The lambda captures this, so the HeldDownloads must outlive the cache. Each test
        // declares it first, so it is destroyed last.
        AvatarCache::Fetch fetch()
        {
            return [this] (const juce::String& address, int largestSide, std::function<void (const juce::Image&)> done)
            {
                waiting.push_back ({ address, largestSide, std::move (done) });
            };
        }

        /** Answers the oldest download with a picture of the side it asked for. */
        void answerNext (bool withPicture = true)
        {
            // Takes the oldest request. Callers check that waiting is not empty first, as the
            // while loops do.
            auto download = std::move (waiting.front());
            waiting.erase (waiting.begin());
            ++answered;

            // A default juce::Image is invalid; answering withPicture false hands that back as a
            // failed download.
            juce::Image picture;

            if (withPicture)
                picture = juce::Image (juce::Image::ARGB, download.largestSide, download.largestSide, true);

            // The request leaves waiting before done runs, so the download the cache starts from
            // inside done is the only one queued afterwards.
            download.done (picture);
        }

        std::vector<Download> waiting;
        // Counts every answered download, which measures how many the cache asked for.
        int answered = 0;
    };

    juce::StringArray addresses (int count, const char* prefix = "https://pictures.example/")
    {
        juce::StringArray result;

        for (int index = 0; index < count; ++index)
            result.add (prefix + juce::String (index) + ".png");

        return result;
    }
} // namespace

TEST (AvatarCache, DownloadsOnePictureAtATimeAtTheSizeARowShows)
{
    HeldDownloads downloads;
    AvatarCache cache (downloads.fetch());
    auto arrived = 0;
    cache.onPictureArrived = [&arrived] { ++arrived; };

    cache.want (addresses (5));

    for (int step = 0; step < 5; ++step)
    {
        // Exactly one request outstanding at every step shows that the downloads run one after
        // another.
        ASSERT_EQ (downloads.waiting.size(), 1u) << step;
        EXPECT_EQ (downloads.waiting.front().address, addresses (5)[step]);
        EXPECT_EQ (downloads.waiting.front().largestSide, AvatarCache::pictureSide);
        // The third download, step 2, is answered with no picture.
        downloads.answerNext (step != 2);
    }

    EXPECT_TRUE (downloads.waiting.empty());
    EXPECT_EQ (arrived, 5);
    EXPECT_EQ (cache.getPictures().size(), 5u);
    // at() throws for a missing key, so this also proves the failed address was kept.
    EXPECT_FALSE (cache.getPictures().at (addresses (5)[2]).isValid());

    // Kept pictures, failed ones included, are not asked for again.
    cache.want (addresses (5));
    EXPECT_TRUE (downloads.waiting.empty());
}

// An answer may name tens of thousands of authors: what is kept stays within the count and the bytes, and
// the pictures of the shown answer are never dropped for another one's.
TEST (AvatarCache, KeepsWithinItsCountAndBytesWhateverTheAnswersName)
{
    HeldDownloads downloads;
    AvatarCache cache (downloads.fetch());

    cache.want (addresses (5000, "https://old.example/"));

    while (! downloads.waiting.empty())
        downloads.answerNext();

    // Of 5000 addresses, only maxPictures were ever downloaded.
    EXPECT_EQ (downloads.answered, AvatarCache::maxPictures);
    EXPECT_EQ ((int) cache.getPictures().size(), AvatarCache::maxPictures);
    EXPECT_LE (cache.getBytes(), AvatarCache::maxBytes);

    const auto shown = addresses (300, "https://new.example/");
    cache.want (shown);

    while (! downloads.waiting.empty())
        downloads.answerNext();

    // The count doubles, so each of the maxPictures new addresses was downloaded in place of an
    // old one.
    EXPECT_EQ (downloads.answered, 2 * AvatarCache::maxPictures);
    EXPECT_EQ ((int) cache.getPictures().size(), AvatarCache::maxPictures);
    EXPECT_LE (cache.getBytes(), AvatarCache::maxBytes);

    for (int index = 0; index < AvatarCache::maxPictures; ++index)
        EXPECT_EQ (cache.getPictures().count (shown[index]), 1u) << index;
}

TEST (AvatarCache, AnotherAccountStartsEmptyAndDropsTheDownloadOnItsWay)
{
    HeldDownloads downloads;
    AvatarCache cache (downloads.fetch());

    cache.want (addresses (3));
    downloads.answerNext();
    ASSERT_EQ (downloads.waiting.size(), 1u);

    // Cleared while the second of three downloads is still held.
    cache.clear();
    EXPECT_TRUE (cache.getPictures().empty());
    EXPECT_EQ (cache.getBytes(), 0u);

    // The late answer adds nothing, and the third address is never asked for.
    downloads.answerNext();
    EXPECT_TRUE (cache.getPictures().empty());
    EXPECT_TRUE (downloads.waiting.empty());

    // After clear() the cache asks again as if it were new.
    cache.want (addresses (1));
    EXPECT_EQ (downloads.waiting.size(), 1u);
}
