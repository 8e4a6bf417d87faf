#include "mixvane/service/LinkStartAnswer.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"
#include "shared/readers/OutsideText.h"

LinkStartAnswer LinkStartAnswer::read (const JsonValue& answer)
{
    LinkStartAnswer record;
    record.linkId = AnswerMembers::text (answer, "linkId");
    record.pollSecret = AnswerMembers::text (answer, "pollSecret");
    // An address cut here is longer than any QR code holds, so the code view still refuses it whole.
    record.url = AnswerMembers::shownText (answer, "url", OutsideText::addressCharacters);
    record.webUrl = AnswerMembers::text (answer, "webUrl");
    record.expiresAt = AnswerFigures::timestamp (answer["expiresAt"]);
    return record;
}

bool LinkStartAnswer::isComplete() const
{
    return linkId.isNotEmpty() && pollSecret.isNotEmpty() && url.isNotEmpty() && expiresAt > 0;
}
