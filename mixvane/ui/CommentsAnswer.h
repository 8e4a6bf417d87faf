#pragma once

#include "shared/readers/JsonValue.h"

#include <optional>
#include <vector>

/** A "pluginListComments" answer: the version the comments are on (0 when none) and its comments. */
struct CommentsAnswer
{
    /** One comment of the answer, with its replies to any depth. */
    struct Comment
    {
        juce::String text;
        juce::String userName;
        juce::String profilePicture;
        bool deletedUser = false;
        juce::int64 dateCreated = 0; // ms since the epoch; 0 when missing
        std::vector<Comment> replies;
    };

    int versionNumber = 0;
    std::vector<Comment> comments;

    static CommentsAnswer read (const JsonValue& answer);

    /** The record of an answer as the panel shows it; nothing for one the reader refused, or no object at
        all, which is no track without comments.
    */
    static std::optional<CommentsAnswer> fromAnswer (const JsonValue& answer);
};

/** A comment object of the answer, read leniently: a missing key, or one of another type, reads as the
    empty value of its type.
*/
CommentsAnswer::Comment parseComment (const JsonValue& object);
