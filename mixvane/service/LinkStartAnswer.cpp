#include "mixvane/service/LinkStartAnswer.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"

LinkStartAnswer LinkStartAnswer::read (const JsonValue& answer)
{
    LinkStartAnswer record;
    record.linkId = AnswerMembers::text (answer, "linkId");
    record.pollSecret = AnswerMembers::text (answer, "pollSecret");
    record.url = AnswerMembers::text (answer, "url");
    record.webUrl = AnswerMembers::text (answer, "webUrl");
    record.expiresAt = AnswerFigures::timestamp (answer["expiresAt"]);
    return record;
}

bool LinkStartAnswer::isComplete() const
{
    return linkId.isNotEmpty() && pollSecret.isNotEmpty() && url.isNotEmpty() && expiresAt > 0;
}
