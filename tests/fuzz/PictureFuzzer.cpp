#include "mixvane/service/VelmoraApi.h"
#include "tests/fuzz/FuzzJuce.h"

// A downloaded picture file (avatar, cover, artist picture) as the service's storage sends it.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    const auto picture = VelmoraApi::decodePicture (juce::MemoryBlock (bytes, size));

    // A picture that loads is shown at most this large.
    if (picture.isValid() &&
        (picture.getWidth() > VelmoraApi::maxPictureSide || picture.getHeight() > VelmoraApi::maxPictureSide))
        __builtin_trap();

    // The same file asked to stop part-way, as when its plug-in closes during the download's decode.
    auto questions = size % 64;
    const auto stopped =
        VelmoraApi::decodePicture (juce::MemoryBlock (bytes, size), [&questions] { return questions-- == 0; });

    if (stopped.isValid() && stopped.getWidth() > VelmoraApi::maxPictureSide)
        __builtin_trap();

    // The same file decoded as small as a comment's avatar, through the decoders' smallest scales.
    constexpr auto avatarSide = 64;
    const auto avatar = VelmoraApi::decodePicture (juce::MemoryBlock (bytes, size), {}, avatarSide);

    if (avatar.isValid() && (avatar.getWidth() > avatarSide || avatar.getHeight() > avatarSide))
        __builtin_trap();

    return 0;
}
