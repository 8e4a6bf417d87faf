#include "mixvane/service/AccountAnswer.h"

#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/AnswerMembers.h"

std::optional<AccountAnswer> AccountAnswer::read (const juce::var& answer)
{
    if (answer.getDynamicObject() == nullptr)
        return std::nullopt;

    AccountAnswer record;
    record.tier = AnswerMembers::string (answer, "tier");
    record.bytesUsed = AnswerFigures::storageBytes (answer.getProperty ("bytesUsed", {}));
    record.storageLimit = AnswerFigures::storageBytes (answer.getProperty ("storageLimit", {}));
    record.unlimited = AnswerMembers::flag (answer, "unlimited");
    return record;
}
