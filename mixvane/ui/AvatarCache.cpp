/*
 * Holds author pictures by address, downloading those the latest want() names one at a time
 * through the injected fetch. want() rebuilds the shown set and the download queue, then
 * startNext() starts one fetch if none is on its way. Each fetch's callback checks a weak
 * reference and the generation number, stores the result through keep(), and starts the next.
 * keep() bounds the store by count and bytes, with makeRoomFor() evicting the oldest unshown
 * pictures first.
 */
#include "mixvane/ui/AvatarCache.h"

AvatarCache::AvatarCache (Fetch fetchToUse)
    : fetch (std::move (fetchToUse))
{
}

AvatarCache::~AvatarCache()
{
    // Invalidates weak references, so a fetch callback arriving after destruction finds a null
    // cache and returns.
    masterReference.clear();
}

void AvatarCache::want (const juce::StringArray& addresses)
{
    // The previous answer's queue is dropped, so downloads it alone wanted never start.
    shown.clear();
    toDownload.clear();

    for (const auto& address : addresses)
    {
        if ((int) shown.size() >= maxPictures)
            break;

        // Empty and repeated addresses are skipped; insert's second is false for a duplicate.
        if (address.isEmpty() || ! shown.insert (address).second)
            continue;

        // Kept addresses, failed ones included, and the one in flight are not queued again.
        if (pictures.count (address) == 0 && address != downloading)
            toDownload.push_back (address);
    }

    startNext();
}

void AvatarCache::clear()
{
    pictures.clear();
    keptOrder.clear();
    shown.clear();
    toDownload.clear();
    downloading.clear();
    bytes = 0;
    ++generation;
}

void AvatarCache::startNext()
{
    // Only one download runs; its callback calls startNext again.
    if (downloading.isNotEmpty() || toDownload.empty())
        return;

    downloading = toDownload.front();
    toDownload.pop_front();

    fetch (downloading, pictureSide,
           [cache = juce::WeakReference<AvatarCache> (this), asked = generation,
            address = downloading] (const juce::Image& picture)
           {
               // clear() bumps generation, so a download asked for before it is ignored.
               if (cache == nullptr || cache->generation != asked)
                   return;

               cache->downloading.clear();
               // An invalid image is kept too, with 0 bytes, so a failed address is not fetched
               // again while kept.
               cache->keep (address, picture);
               cache->startNext();

               if (cache != nullptr && cache->onPictureArrived != nullptr)
                   cache->onPictureArrived();
           });
}

void AvatarCache::keep (const juce::String& address, const juce::Image& picture)
{
    const auto pictureBytes = bytesOf (picture);

    // A picture that finds no room is not stored, so a later want() may queue it again.
    if (pictures.count (address) != 0 || ! makeRoomFor (pictureBytes))
        return;

    pictures[address] = picture;
    keptOrder.push_back (address);
    bytes += pictureBytes;
}

// The oldest pictures that the shown answer does not name go first; those it names are never dropped for
// another, so a list of more authors than fit keeps the first ones steady instead of fetching in circles.
bool AvatarCache::makeRoomFor (size_t pictureBytes)
{
    // With 256 pictures kept, nothing fits, however few bytes they hold.
    const auto fits = [&] { return (int) pictures.size() < maxPictures && bytes + pictureBytes <= maxBytes; };

    for (auto oldest = keptOrder.begin(); ! fits() && oldest != keptOrder.end();)
    {
        if (shown.count (*oldest) != 0)
        {
            ++oldest;
            continue;
        }

        bytes -= bytesOf (pictures[*oldest]);
        pictures.erase (*oldest);
        oldest = keptOrder.erase (oldest);
    }

    // Can stay false when every remaining picture is shown.
    return fits();
}

size_t AvatarCache::bytesOf (const juce::Image& picture)
{
    if (! picture.isValid())
        return 0;

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    // Counts stride times height, padding included: a 64-row picture with a 256-byte stride counts
    // 16384.
    return (size_t) pixels.lineStride * (size_t) pixels.height;
}
