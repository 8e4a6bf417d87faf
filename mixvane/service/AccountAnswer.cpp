/*
 * Reads an account answer object into a record, member by member, so a missing or mistyped member
 * keeps the record's default.
 */
#include "mixvane/service/AccountAnswer.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"

std::optional<AccountAnswer> AccountAnswer::read (const JsonValue& answer)
{
    if (! answer.isObject())
        return std::nullopt;

    AccountAnswer record;
    record.tier = AnswerMembers::string (answer, "tier");
    record.bytesUsed = AnswerFigures::storageBytes (answer["bytesUsed"]);
    record.storageLimit = AnswerFigures::storageBytes (answer["storageLimit"]);
    record.unlimited = AnswerMembers::flag (answer, "unlimited");
    return record;
}
