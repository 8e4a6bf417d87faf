#include "mixvane/service/LinkStatusAnswer.h"

#include "mixvane/service/AnswerMembers.h"

LinkStatusAnswer LinkStatusAnswer::read (const JsonValue& answer)
{
    LinkStatusAnswer record;
    record.status = AnswerMembers::text (answer, "status");
    record.userName = AnswerMembers::text (answer, "userName");
    record.profilePicture = AnswerMembers::text (answer, "profilePicture");
    return record;
}
