#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

/** The pictures of comment authors, kept as small as a row shows them and bounded by count and bytes, and
    downloaded one at a time: an answer can name thousands of addresses, and a picture host that hangs then
    holds one network thread, never the one the user's own requests need.

    Message thread only.
*/
class AvatarCache final
{
public:
    /** Downloads a picture at most largestSide on its larger side and calls done on the message thread
        with it, or with an invalid image; done may never come when the account changes meanwhile.
    */
    using Fetch = std::function<void (const juce::String& address, int largestSide,
                                      std::function<void (const juce::Image&)> done)>;

    /** Pictures kept, those that failed included. */
    static constexpr int maxPictures = 256;

    /** The pixels kept; maxPictures pictures of pictureSide fit exactly. */
    static constexpr size_t maxBytes = (size_t) maxPictures * 64 * 64 * 4;

    /** Twice the larger circle a row draws, for high-density screens. */
    static constexpr int pictureSide = 64;

    explicit AvatarCache (Fetch fetch);
    ~AvatarCache();

    /** The addresses that the shown answer names, in its order. Those not kept yet are downloaded, one at a
        time, up to maxPictures of them; a download that an earlier answer wanted and this one does not is
        dropped before it starts. Each address is fetched once while it is kept, also when it failed.
    */
    void want (const juce::StringArray& addresses);

    /** Every kept picture by address; an invalid image for one that failed. */
    const std::map<juce::String, juce::Image>& getPictures() const noexcept { return pictures; }

    /** Forgets every picture and every download still to come; a download on its way is dropped. */
    void clear();

    /** Called when a picture has come, to repaint what shows it. */
    std::function<void()> onPictureArrived;

    size_t getBytes() const noexcept { return bytes; }
    bool isDownloading() const noexcept { return downloading.isNotEmpty(); }

private:
    void startNext();
    void keep (const juce::String& address, const juce::Image& picture);
    bool makeRoomFor (size_t pictureBytes);

    static size_t bytesOf (const juce::Image& picture);

    Fetch fetch;
    std::map<juce::String, juce::Image> pictures;
    std::deque<juce::String> keptOrder; // oldest first, for making room
    std::set<juce::String> shown;       // what the latest answer wants, kept before anything else
    std::deque<juce::String> toDownload;
    juce::String downloading;
    juce::uint32 generation = 0;
    size_t bytes = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AvatarCache)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AvatarCache)
};
