#pragma once

#include "mixvane/ui/CommentsAnswer.h"
#include "mixvane/ui/HoveredItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

/** The scrolling list of comments and their direct replies, with avatars and ages. A comment that starts
    with a timecode shows it as a chip; clicking it reports the time.
*/
class CommentsList final : public juce::Component, private juce::AsyncUpdater
{
public:
    using Comment = CommentsAnswer::Comment;

    explicit CommentsList (const std::map<juce::String, juce::Image>& avatarsToUse);

    struct Row
    {
        const Comment* comment = nullptr;
        bool isReply = false;
        int top = 0;
        float textX = 0, textY = 0, textWidth = 0;
        juce::TextLayout layout;
        double seconds = -1.0;
        juce::String label;
        juce::Rectangle<float> chip;
    };

    std::vector<Comment> comments;
    std::function<void (double seconds, const juce::String& label)> onTimecode;

    /** Lays the rows out for a width and takes the height they need: at most charactersAtOnce of their
        texts in one go, each row counting at least leastCharactersOfARow, and the rest on the next turns of
        the message loop, the list growing with them.
    */
    void layoutRows (int width);

    static constexpr int charactersAtOnce = 10000;
    static constexpr int leastCharactersOfARow = 100;

    /** The first row whose chip, grown by 2 px, holds the point; -1 for none. */
    int chipAt (juce::Point<float> position) const;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getHoverIndex() const noexcept { return hovered.get(); }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void handleAsyncUpdate() override;
    void layoutMoreRows();
    int addRow (const Comment& comment, bool isReply, int width, int& y);
    juce::Rectangle<int> getRowBounds (const Row& row) const;
    void paintRow (juce::Graphics& g, const Row& row) const;

    const std::map<juce::String, juce::Image>& avatars;
    std::vector<Row> rows;
    HoveredItem hovered { *this };

    // Where the layout goes on: the width, the next comment and its next row (-1 for the comment itself),
    // and the next row's top.
    int layoutWidth = 0;
    size_t nextComment = 0;
    int nextReply = -1;
    int nextTop = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommentsList)
};

/** A comment's age as the list shows it: "now", "5m", "3h", "6d", "2w", "4mo"; empty for no date. */
juce::String formatAge (juce::int64 dateCreated, juce::int64 nowMs);
juce::String formatAge (juce::int64 dateCreated);
