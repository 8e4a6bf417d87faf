/*
 * Lays out and paints a scrolling list of comments, each followed by its direct replies, and turns
 * clicks on a leading timecode into a callback. layoutRows resets the layout state, and
 * layoutMoreRows adds rows in batches bounded by a character budget, rescheduling itself through
 * the async updater until every comment has rows. Each Row keeps a pointer into comments, so
 * comments must not change without a new layoutRows. paint draws only the rows that meet the clip,
 * and the mouse handlers find chips with chipAt. formatAge renders a creation time as a short age.
 */
#include "mixvane/ui/CommentsList.h"

#include "mixvane/ui/AvatarGradient.h"
#include "mixvane/ui/RoundedImage.h"
#include "mixvane/ui/TimecodePrefix.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr int commentAvatarSize = 28;
    constexpr int replyAvatarSize = 22;
    // Left edge of a reply's avatar. With the 22 px avatar and an 8 px gap, reply text starts at
    // 66, which is what addRow's size + 44 gives.
    constexpr int replyIndent = 36;
    constexpr int nameHeight = 18;
    // Extra space after a comment's last row, before the next comment; layoutMoreRows leaves it
    // out after the final group.
    constexpr int groupGap = 6;

    int avatarSize (bool isReply) noexcept
    {
        return isReply ? replyAvatarSize : commentAvatarSize;
    }

    /** A comment's timecode: the body's height, semi-bold. */
    juce::Font timecodeFont()
    {
        return makeFont (13.0f, "SemiBold");
    }

    juce::String shownName (const CommentsList::Comment& comment)
    {
        return comment.deletedUser ? juce::String ("Deleted User") : comment.userName;
    }

    /** The text with line breaks inside every word wider than the block, such as a pasted address, which
        word wrapping alone would leave cut at the list's edge. Built as characters and made a String once:
        a String appended to character by character measures itself at every append.
    */
    juce::String breakLongWords (const juce::String& text, const juce::Font& font, float width)
    {
        // result collects the output; word collects the run of non-whitespace characters since the
        // last whitespace.
        std::vector<juce::juce_wchar> result, word;

        const auto flushWord = [&]
        {
            if (word.empty())
                return;

            // The terminating zero is pushed only so the String can be built from the buffer, then
            // popped, so word again holds just the characters.
            word.push_back (0);
            const juce::String wordText (juce::CharPointer_UTF32 (word.data()));
            word.pop_back();

            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (wordText, glyphs, offsets);

            const auto length = (int) word.size();

            // One pass over the glyphs' positions: a line ends before the glyph that would cross the width.
            if (glyphs.size() == length && offsets.getLast() > width)
            {
                auto lineStart = 0;

                for (int i = 0; i < length; ++i)
                {
                    // offsets has one more entry than glyphs, so offsets[i + 1] is glyph i's right
                    // edge. With width 100 and a line starting at offset 0, a glyph ending at 104
                    // starts a new line. The i > lineStart test keeps at least one glyph on every
                    // line, even a glyph wider than the block.
                    if (i > lineStart && offsets[i + 1] - offsets[lineStart] > width)
                    {
                        result.push_back ('\n');
                        lineStart = i;
                    }

                    result.push_back (word[(size_t) i]);
                }
            }
            else
            {
                // Reached when the word fits, or when the font gave a glyph count different from
                // the character count, so the offsets cannot be indexed per character.
                result.insert (result.end(), word.begin(), word.end());
            }

            word.clear();
        };

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // Whitespace ends the current word and is copied as it is, so existing spaces and line
            // breaks survive.
            if (juce::CharacterFunctions::isWhitespace (c))
            {
                flushWord();
                result.push_back (c);
            }
            else
            {
                word.push_back (c);
            }
        }

        // The text's last word has no whitespace after it to flush it.
        flushWord();
        result.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (result.data()));
    }
} // namespace

CommentsList::CommentsList (const std::map<juce::String, juce::Image>& avatarsToUse)
    : avatars (avatarsToUse)
{
}

// Starts over: earlier rows, the hover and the resume position are dropped before the first batch,
// so the rows built from here on come from the current comments only.
void CommentsList::layoutRows (int width)
{
    rows.clear();
    layoutWidth = width;
    nextComment = 0;
    nextReply = -1;
    nextTop = 0;

    // A hover index would refer to a row that no longer exists once rows is cleared.
    hovered.forget();
    layoutMoreRows();
}

void CommentsList::handleAsyncUpdate()
{
    // Each turn of the message loop adds the next batch and repaints, so the new rows appear.
    layoutMoreRows();
    repaint();
}

void CommentsList::layoutMoreRows()
{
    // Each row costs the length of its text, but at least leastCharactersOfARow, so one batch
    // holds at most 10000 / 100 = 100 short rows. The budget is checked before a row is added, so
    // one long comment can take a batch past it.
    for (auto characters = 0; nextComment < comments.size() && characters < charactersAtOnce;)
    {
        const auto& comment = comments[nextComment];

        // Replies of replies stay in the record but are not shown.
        if (nextReply < 0)
            characters += std::max (addRow (comment, false, layoutWidth, nextTop), leastCharactersOfARow);
        else
            characters += std::max (addRow (comment.replies[(size_t) nextReply], true, layoutWidth, nextTop),
                                    leastCharactersOfARow);

        // nextReply runs from -1 (the comment itself) through replies.size() - 1. For a comment
        // with two replies, -1 lays out the comment and 0 and 1 the replies; the increment to 2
        // moves on to the next comment and adds groupGap. With no replies, the increment from -1
        // to 0 moves on at once.
        if (++nextReply == (int) comment.replies.size())
        {
            ++nextComment;
            nextReply = -1;
            nextTop += groupGap;
        }
    }

    // When the last group is complete, its trailing groupGap is left out of the height. An empty
    // list gets height 0.
    setSize (layoutWidth, std::max (nextTop - (nextReply < 0 ? groupGap : 0), 0));

    // Remaining comments are laid out on a later turn of the message loop; once all are done, any
    // pending update is cancelled.
    if (nextComment < comments.size())
        triggerAsyncUpdate();
    else
        cancelPendingUpdate();
}

// Builds one row at y, moves y past it and returns its text length for the batch budget. Text sits
// 8 px right of the avatar: 28 + 8 = 36 for a comment, and 22 + 44 = 66 for a reply indented by
// 36. textWidth never drops below 40.
int CommentsList::addRow (const Comment& comment, bool isReply, int width, int& y)
{
    const auto size = avatarSize (isReply);

    Row row;
    row.comment = &comment;
    row.isReply = isReply;
    row.top = y;
    row.textX = (float) (isReply ? size + 44 : size + 8);
    row.textY = (float) (y + 20);
    row.textWidth = std::max ((float) width - row.textX - 4.0f, 40.0f);

    // A leading timecode is split off and drawn in the accent colour. Only the rest passes through
    // breakLongWords, so the chip's text stays whole.
    const auto timecode = parseTimecodePrefix (comment.text);
    const auto regular = fontForStyle (TextStyle::body);

    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);

    if (timecode.seconds >= 0.0)
    {
        text.append (timecode.label, timecodeFont(), Palette::accent);
        text.append (" " + breakLongWords (timecode.rest, regular, row.textWidth), regular, Palette::text);
        row.seconds = timecode.seconds;
        row.label = timecode.label;
    }
    else
    {
        text.append (breakLongWords (comment.text, regular, row.textWidth), regular, Palette::text);
    }

    row.layout.createLayout (text, row.textWidth);

    // The chip covers the timecode on the first line. Its width comes from the timecode font and
    // its height from that line, or 16 when the layout has no lines.
    if (row.seconds >= 0.0)
    {
        const auto lineHeight =
            row.layout.getNumLines() > 0 ? row.layout.getLine (0).ascent + row.layout.getLine (0).descent : 16.0f;
        row.chip = { row.textX, row.textY, timecodeFont().getStringWidthFloat (row.label), lineHeight };
    }

    // The row's height is the text plus its 20 px offset or the avatar, whichever is taller, plus
    // 10, plus 4 for a top-level comment. A 34.5 px text block gives ceil(54.5) = 55, so 65 for a
    // reply or 69 for a comment.
    y += (int) std::ceil (std::max (row.layout.getHeight() + 20.0f, (float) size)) + 10 + (isReply ? 0 : 4);
    rows.push_back (std::move (row));
    // The whole text counts, timecode included.
    return comment.text.length();
}

juce::Rectangle<int> CommentsList::getRowBounds (const Row& row) const
{
    // The painted extent: across the full width, down to the lower of the text's bottom and the
    // avatar's bottom, plus one pixel. The spacing that addRow adds below a row is not included.
    const auto bottom = std::max (row.textY + row.layout.getHeight(), (float) (row.top + avatarSize (row.isReply)));
    return { 0, row.top, getWidth(), (int) std::ceil (bottom) - row.top + 1 };
}

// A linear scan over all rows; rows without a timecode keep seconds at -1 and are skipped.
int CommentsList::chipAt (juce::Point<float> position) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].seconds >= 0.0 && rows[i].chip.expanded (2.0f).contains (position))
            return (int) i;

    return -1;
}

//==============================================================================
void CommentsList::paint (juce::Graphics& g)
{
    // Only the rows in sight: a list of thousands is painted as one of a few.
    const auto clip = g.getClipBounds();

    for (const auto& row : rows)
    {
        // Rows are stored in order of increasing top, so the first row that starts below the clip
        // ends the loop.
        if (row.top >= clip.getBottom())
            break;

        if (getRowBounds (row).intersects (clip))
            paintRow (g, row);
    }

    // The hovered chip's 1 px accent underline is drawn after the rows, so it lies over them.
    if (const auto hoverIndex = hovered.get(); hoverIndex >= 0 && hoverIndex < (int) rows.size())
    {
        const auto& chip = rows[(size_t) hoverIndex].chip;
        g.setColour (Palette::accent);
        g.fillRect (chip.getX(), chip.getBottom() - 1.5f, chip.getWidth(), 1.0f);
    }
}

void CommentsList::paintRow (juce::Graphics& g, const Row& row) const
{
    const auto& comment = *row.comment;
    const auto size = (float) avatarSize (row.isReply);
    const juce::Rectangle<float> circle ((float) (row.isReply ? replyIndent : 0), (float) row.top, size, size);

    // The avatar, in order of precedence: a loaded picture for the comment's address, then a plain
    // separator-coloured disc for a deleted user, then a gradient seeded by the user name with its
    // initial.
    if (const auto found = avatars.find (comment.profilePicture); found != avatars.end() && found->second.isValid())
    {
        drawRoundedImage (g, found->second, circle, size / 2.0f);
    }
    else if (comment.deletedUser)
    {
        g.setColour (Palette::separator);
        g.fillEllipse (circle);
    }
    else
    {
        g.setGradientFill (avatarGradient (comment.userName, circle));
        g.fillEllipse (circle);

        // The name's initial on its colours, as every other avatar shows it.
        g.setColour (Palette::white);
        g.setFont (makeFont (size * 0.46f, "SemiBold"));
        // trimStart keeps leading spaces from giving a blank initial. An empty name draws nothing
        // on the gradient.
        const auto initial = comment.userName.trimStart().substring (0, 1).toUpperCase();
        g.drawText (initial, circle, juce::Justification::centred, false);
    }

    const auto name = shownName (comment);
    const auto nameFont = fontForStyle (TextStyle::emphasis);

    // A name longer than the row ends in an ellipsis and leaves room for its age.
    const auto nameWidth = std::min (nameFont.getStringWidthFloat (name), std::max (row.textWidth - 40.0f, 0.0f));
    g.setFont (nameFont);
    g.setColour (comment.deletedUser ? Palette::secondaryText : Palette::text);
    g.drawText (name, juce::Rectangle<float> (row.textX, (float) row.top, nameWidth + 1.0f, (float) nameHeight),
                juce::Justification::centredLeft, true);

    g.setFont (fontForStyle (TextStyle::caption));
    g.setColour (Palette::secondaryText);
    // The age starts 6 px after the name's drawn width, in a 60 px box. With textWidth 200 the
    // name is capped at 160 px, so the age begins at most at textX + 166.
    g.drawText (formatAge (comment.dateCreated),
                juce::Rectangle<float> (row.textX + nameWidth + 6.0f, (float) row.top, 60.0f, (float) nameHeight),
                juce::Justification::centredLeft, true);

    // The text block begins 20 px below the row's top, under the 18 px name line.
    row.layout.draw (g, { row.textX, row.textY, row.textWidth, row.layout.getHeight() });
}

//==============================================================================
void CommentsList::mouseMove (const juce::MouseEvent& event)
{
    hovered.set (chipAt (event.position));
}

void CommentsList::mouseExit (const juce::MouseEvent&)
{
    hovered.set (-1);
}

void CommentsList::mouseUp (const juce::MouseEvent& event)
{
    const auto index = chipAt (event.position);

    if (index < 0 || onTimecode == nullptr)
        return;

    // The callback may lay the list out again; hand it copies.
    const auto seconds = rows[(size_t) index].seconds;
    const auto label = rows[(size_t) index].label;
    onTimecode (seconds, label);
}

//==============================================================================
juce::String formatAge (juce::int64 dateCreated, juce::int64 nowMs)
{
    // Zero or negative times mean no date. A time in the future gives a negative age and so "now".
    // Units are truncated: 40 days shows "1mo" (40 / 30), 34 days shows "4w" (34 / 7), and 35 days
    // is the first to show "mo".
    if (dateCreated <= 0)
        return {};

    const auto age = nowMs - dateCreated;

    if (age < 60000)
        return "now";

    const auto minutes = age / 60000;

    if (minutes < 60)
        return juce::String (minutes) + "m";

    const auto hours = minutes / 60;

    if (hours < 24)
        return juce::String (hours) + "h";

    const auto days = hours / 24;

    if (days < 7)
        return juce::String (days) + "d";

    if (days < 35)
        return juce::String (days / 7) + "w";

    return juce::String (days / 30) + "mo";
}

juce::String formatAge (juce::int64 dateCreated)
{
    // Uses the current wall-clock time in milliseconds; the two-argument form takes a fixed now.
    return formatAge (dateCreated, juce::Time::currentTimeMillis());
}
