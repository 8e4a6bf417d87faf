/*
 * Turns the identity service's sign-in JSON into a SignInAnswer, refusing it unless the id and
 * both tokens are text, and reading the lifetime through AnswerFigures.
 */
#include "mixvane/service/SignInAnswer.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"

std::optional<SignInAnswer> SignInAnswer::read (const JsonValue& answer)
{
    for (const auto* member : { "localId", "idToken", "refreshToken" })
        if (! AnswerMembers::hasText (answer, member))
            return std::nullopt;

    SignInAnswer record;
    record.localId = AnswerMembers::text (answer, "localId");
    record.idToken = AnswerMembers::text (answer, "idToken");
    record.refreshToken = AnswerMembers::text (answer, "refreshToken");
    record.expiresInSeconds = AnswerFigures::tokenLifetimeSeconds (answer["expiresIn"]);
    return record;
}
