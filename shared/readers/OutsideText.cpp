#include "shared/readers/OutsideText.h"

namespace
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    bool isContinuationByte (char byte) noexcept
    {
        return ((unsigned char) byte & 0xc0) == 0x80;
    }
} // namespace

juce::String OutsideText::bounded (std::string_view utf8, int maxCharacters)
{
    jassert (maxCharacters >= 1);

    // Characters are counted by their first bytes, so that the cut falls between two of them.
    size_t characters = 0, end = 0;

    for (; end < utf8.size(); ++end)
    {
        if (isContinuationByte (utf8[end]))
            continue;

        if (characters == (size_t) maxCharacters)
            break;

        ++characters;
    }

    if (end == utf8.size())
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());

    // The last whole character gives its place to the ellipsis.
    do
        --end;
    while (end > 0 && isContinuationByte (utf8[end]));

    return juce::String::fromUTF8 (utf8.data(), (int) end) + ellipsis;
}

juce::String OutsideText::bounded (const juce::String& text, int maxCharacters)
{
    jassert (maxCharacters >= 1);

    auto position = text.getCharPointer();

    for (int i = 0; i < maxCharacters; ++i)
        if (position.getAndAdvance() == 0)
            return text;

    if (position.isEmpty())
        return text;

    return juce::String (text.getCharPointer(), (size_t) maxCharacters - 1) + ellipsis;
}
