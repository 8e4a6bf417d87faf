/*
 * Walks a font file's table directory to its first "cmap" table, picks the highest-ranked Unicode
 * encoding record and expands the subtable it points to into a sorted list of code points without
 * duplicates. Each offset is checked against the file size before it is read; a failed check in
 * that walk leaves the list empty. The format readers only append, the constructor then sorts, and
 * contains searches the result.
 */
#include "shared/ui/FontCharacterMap.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Font files store numbers big-endian: the bytes 0x01 0x02 read as 0x0102.
    juce::uint32 read16 (const juce::uint8* bytes)
    {
        return ((juce::uint32) bytes[0] << 8) | bytes[1];
    }

    juce::uint32 read32 (const juce::uint8* bytes)
    {
        return (read16 (bytes) << 16) | read16 (bytes + 2);
    }

    /** No font has glyphs for more characters than Unicode has. */
    constexpr size_t maxCharacters = 0x110000;
} // namespace

FontCharacterMap::FontCharacterMap (const void* fontFileData, size_t size)
{
    const auto* file = static_cast<const juce::uint8*> (fontFileData);

    // The directory header is 12 bytes, with the table count at offset 4.
    if (file == nullptr || size < 12)
        return;

    const auto tableCount = read16 (file + 4);

    // Each directory record is 16 bytes (tag, checksum, offset at 8, length), and all of them must
    // lie inside the file.
    if (12 + (size_t) tableCount * 16 > size)
        return;

    for (juce::uint32 table = 0; table < tableCount; ++table)
    {
        const auto* record = file + 12 + table * 16;

        if (std::memcmp (record, "cmap", 4) != 0)
            continue;

        const size_t cmapOffset = read32 (record + 8);

        if (cmapOffset + 4 > size)
            return;

        const auto* cmap = file + cmapOffset;
        // The cmap header holds the encoding count at offset 2; its 8-byte records follow from
        // offset 4, each a platform, a specific id and a subtable offset.
        const auto encodingCount = read16 (cmap + 2);

        if (cmapOffset + 4 + (size_t) encodingCount * 8 > size)
            return;

        // Windows' full Unicode subtable (3, 10) holds every character; its BMP one (3, 1) or a Unicode
        // platform one (0, x) the characters up to U+FFFF.
        int best = -1, bestRank = 0;

        for (juce::uint32 encoding = 0; encoding < encodingCount; ++encoding)
        {
            const auto* entry = cmap + 4 + encoding * 8;
            const auto platform = read16 (entry), specific = read16 (entry + 2);
            // Records that rank 0 are never picked, and with "greater than" a tie keeps the
            // earlier record.
            const auto rank = (platform == 3 && specific == 10)  ? 3
                              : (platform == 0)                  ? 2
                              : (platform == 3 && specific == 1) ? 1
                                                                 : 0;

            if (rank > bestRank)
            {
                best = (int) encoding;
                bestRank = rank;
            }
        }

        // A cmap with no Unicode record gives no characters.
        if (best < 0)
            return;

        // The chosen record's offset counts from the start of the cmap table, not of the file.
        const size_t subtableOffset = cmapOffset + read32 (cmap + 4 + (size_t) best * 8 + 4);

        if (subtableOffset + 2 > size)
            return;

        const auto* subtable = file + subtableOffset;
        // Each reader gets only the bytes up to the file's end and checks its own offsets against
        // them.
        const auto available = size - subtableOffset;
        const auto format = read16 (subtable);

        // Any other format leaves the list empty.
        if (format == 4)
            readFormat4 (subtable, available);
        else if (format == 12)
            readFormat12 (subtable, available);

        // Segments and groups need not come in order or apart from each other, so the list is
        // sorted and deduplicated here for the binary search in contains.
        std::sort (characters.begin(), characters.end());
        characters.erase (std::unique (characters.begin(), characters.end()), characters.end());
        // Only the first cmap table in the directory is read.
        return;
    }
}

bool FontCharacterMap::contains (juce::juce_wchar character) const
{
    return std::binary_search (characters.begin(), characters.end(), character);
}

void FontCharacterMap::readFormat4 (const juce::uint8* subtable, size_t available)
{
    if (available < 14)
        return;

    // The header stores twice the segment count at offset 6; end codes start at 14, then a 2-byte
    // pad, start codes, deltas and range offsets, each array segments times 2 bytes long. With 4
    // segments: start codes at 24, deltas at 32, range offsets at 40.
    const size_t segments = read16 (subtable + 6) / 2;
    const size_t endCodes = 14, startCodes = endCodes + segments * 2 + 2, deltas = startCodes + segments * 2,
                 rangeOffsets = deltas + segments * 2;

    // All four arrays must fit in the subtable.
    if (rangeOffsets + segments * 2 > available)
        return;

    for (size_t segment = 0; segment < segments; ++segment)
    {
        const auto end = read16 (subtable + endCodes + segment * 2);
        const auto start = read16 (subtable + startCodes + segment * 2);
        const auto delta = read16 (subtable + deltas + segment * 2);
        const auto rangeOffsetPlace = rangeOffsets + segment * 2;
        const auto rangeOffset = read16 (subtable + rangeOffsetPlace);

        // The loop stops before 0xFFFF, so that code is never added.
        for (auto character = start; character <= end && character != 0xffff; ++character)
        {
            juce::uint32 glyph = 0;

            if (rangeOffset == 0)
            {
                // The addition wraps at 65536: character 0x41 with delta 0xFFE3 gives glyph 0x24.
                glyph = (character + delta) & 0xffff;
            }
            else
            {
                // The offset counts from its own place to the glyph id of the segment's first character.
                const auto place = rangeOffsetPlace + rangeOffset + (character - start) * 2;

                // A glyph id past the subtable's end stops this segment only; later segments are
                // still read.
                if (place + 2 > available)
                    break;

                glyph = read16 (subtable + place);

                // A zero in the glyph array means no glyph, and the delta is not applied to it.
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xffff;
            }

            // Only characters that map to a glyph other than 0 are kept.
            if (glyph != 0)
                characters.push_back ((juce::juce_wchar) character);
        }
    }
}

void FontCharacterMap::readFormat12 (const juce::uint8* subtable, size_t available)
{
    // The group count is a 32-bit number at offset 12, and the 12-byte groups (start, end, glyph)
    // follow from offset 16.
    if (available < 16)
        return;

    const size_t groups = read32 (subtable + 12);

    // Dividing the space instead of multiplying the count means a huge count cannot overflow the
    // check.
    if (groups > (available - 16) / 12)
        return;

    for (size_t group = 0; group < groups; ++group)
    {
        const auto* entry = subtable + 16 + group * 12;
        // The end is clamped to the last Unicode code point; the glyph id is never read, so every
        // character in a group is counted, and a group whose start lies past its end adds nothing.
        const auto start = read32 (entry), end = juce::jmin (read32 (entry + 4), (juce::uint32) maxCharacters - 1);

        // The size cap holds the list to maxCharacters entries before deduplication, however many
        // groups overlap.
        for (auto character = start; character <= end && characters.size() < maxCharacters; ++character)
            characters.push_back ((juce::juce_wchar) character);
    }
}
