/*
 * Reads the three members of a link's status; only the user name, which is shown, is cut to a
 * line's length.
 */
#include "mixvane/service/LinkStatusAnswer.h"

#include "mixvane/service/AnswerMembers.h"
#include "shared/readers/OutsideText.h"

LinkStatusAnswer LinkStatusAnswer::read (const JsonValue& answer)
{
    LinkStatusAnswer record;
    record.status = AnswerMembers::text (answer, "status");
    record.userName = AnswerMembers::shownText (answer, "userName", OutsideText::lineCharacters);
    record.profilePicture = AnswerMembers::text (answer, "profilePicture");
    return record;
}
