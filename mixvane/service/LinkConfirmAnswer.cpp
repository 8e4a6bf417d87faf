/*
 * Reads customToken as text; a number becomes its decimal text.
 */
#include "mixvane/service/LinkConfirmAnswer.h"

#include "mixvane/service/AnswerMembers.h"

LinkConfirmAnswer LinkConfirmAnswer::read (const JsonValue& answer)
{
    return { AnswerMembers::text (answer, "customToken") };
}
