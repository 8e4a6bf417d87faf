/*
 * Turns a comments answer's JSON into a CommentsAnswer. fromAnswer refuses anything that is not an
 * object, read takes the version number and the comments array, and parseComment reads one comment
 * and recurses into its replies.
 */
#include "mixvane/ui/CommentsAnswer.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"
#include "shared/readers/OutsideText.h"

CommentsAnswer::Comment parseComment (const JsonValue& object)
{
    CommentsAnswer::Comment comment;
    comment.text = AnswerMembers::shownText (object, "text", OutsideText::commentCharacters);
    comment.userName = AnswerMembers::shownText (object, "userName", OutsideText::lineCharacters);
    comment.profilePicture = AnswerMembers::text (object, "profilePicture");
    comment.deletedUser = AnswerMembers::flag (object, "deletedUser");
    comment.dateCreated = AnswerFigures::timestamp (object["dateCreated"]);

    // Replies nest as deep as the answer nests them. A missing or non-array "replies" leaves the
    // list empty.
    if (object["replies"].isArray())
        for (const auto reply : object["replies"])
            comment.replies.push_back (parseComment (reply));

    return comment;
}

CommentsAnswer CommentsAnswer::read (const JsonValue& answer)
{
    CommentsAnswer record;
    record.versionNumber = AnswerFigures::versionNumber (answer["versionNumber"]);

    // A missing or non-array "comments" still yields a record, with no comments.
    if (answer["comments"].isArray())
        for (const auto entry : answer["comments"])
            record.comments.push_back (parseComment (entry));

    return record;
}

std::optional<CommentsAnswer> CommentsAnswer::fromAnswer (const JsonValue& answer)
{
    // Only a non-object gives nothing; an object with no keys reads as version 0 with no comments.
    if (! answer.isObject())
        return std::nullopt;

    return read (answer);
}
