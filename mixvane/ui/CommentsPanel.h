#pragma once

#include "mixvane/service/AccountScope.h"
#include "mixvane/ui/TimecodePrefix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

/** The comments on the linked track's latest version, with their replies, avatars and ages, refreshed every
    30 s while visible. A comment that starts with a timecode shows it as a chip; clicking it reports the time.
*/
class CommentsPanel final : public juce::Component, private juce::Timer, private AccountScope::Listener
{
public:
    /** One comment of a "pluginListComments" answer, with its replies to any depth. */
    struct Comment
    {
        juce::String text;
        juce::String userName;
        juce::String profilePicture;
        bool deletedUser = false;
        juce::int64 dateCreated = 0; // ms since the epoch; 0 when missing
        std::vector<Comment> replies;
    };

    /** The scrolling list of comments and their direct replies. */
    class List final : public juce::Component
    {
    public:
        explicit List (const std::map<juce::String, juce::Image>& avatarsToUse);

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

        /** Lays the rows out for a width and takes the height they need. */
        void layoutRows (int width);

        /** The first row whose chip, grown by 2 px, holds the point; -1 for none. */
        int chipAt (juce::Point<float> position) const;

        const std::vector<Row>& getRows() const noexcept { return rows; }
        int getHoverIndex() const noexcept { return hoverIndex; }

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        void addRow (const Comment& comment, bool isReply, int width, int& y);
        void setHoverIndex (int index);
        void paintRow (juce::Graphics& g, const Row& row) const;

        const std::map<juce::String, juce::Image>& avatars;
        std::vector<Row> rows;
        int hoverIndex = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (List)
    };

    explicit CommentsPanel (AccountScope& accountScope);
    ~CommentsPanel() override;

    /** A click on a comment's timecode: the time in seconds and the timecode as written. */
    std::function<void (double seconds, const juce::String& label)> onTimecode;

    /** Called with the panel's title whenever it is set: "Comments", or "Comments on v3" once loaded. */
    std::function<void (const juce::String& title)> onTitleChanged;

    /** Set by the side panel before the first layout: no card and no title line of its own. */
    bool embedded = false;

    /** The linked track; an empty trackId stands for a track the service does not have yet. */
    void setTrack (const juce::String& newArtistId, const juce::String& newProjectId, const juce::String& newTrackId);

    /** Asks the service again for the current track's comments. */
    void reload();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    static constexpr int refreshIntervalMs = 30000;

    // For tests and snapshots.
    const juce::String& getTrackId() const noexcept { return trackId; }
    List& getList() noexcept { return *list; }
    juce::Label& getHeaderLabel() noexcept { return headerLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    bool isRefreshing() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    void setTitle (const juce::String& title);
    void showStatus (const juce::String& text);
    void applyAnswer (const VelmoraApi::Result& result);
    void accountScopeChanged() override;
    void fetchAvatars (const std::vector<Comment>& comments);
    void fetchAvatar (const juce::String& address);
    void layoutList();

    AccountScope& accountScope;
    juce::String artistId, projectId, trackId;
    std::map<juce::String, juce::Image> avatars;
    juce::Label headerLabel;
    juce::Label statusLabel;
    juce::Viewport viewport;
    std::unique_ptr<List> list;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CommentsPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommentsPanel)
};

/** A comment object of the answer, read leniently: a missing key, or one of another type, reads as the
    empty value of its type.
*/
CommentsPanel::Comment parseComment (const JsonValue& object);

/** A "pluginListComments" answer: the version the comments are on (0 when none) and its comments. */
struct CommentsAnswer
{
    int versionNumber = 0;
    std::vector<CommentsPanel::Comment> comments;

    static CommentsAnswer read (const JsonValue& answer);
};

/** A comment's age as the list shows it: "now", "5m", "3h", "6d", "2w", "4mo"; empty for no date. */
juce::String formatAge (juce::int64 dateCreated, juce::int64 nowMs);
juce::String formatAge (juce::int64 dateCreated);
