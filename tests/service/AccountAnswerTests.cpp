/*
 * A table test of AccountAnswer::read over answer texts first read with JsonReader. tier is used
 * only when it is text, and unlimited only when it is a boolean. bytesUsed and storageLimit are
 * used only as whole, non-negative numbers or digit strings. Anything else falls back to "", 0 or
 * false, and only an answer that is not an object gives no record.
 */
#include "mixvane/service/AccountAnswer.h"
#include "shared/readers/JsonReader.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

// Each member is read by its type and range: one of another type, or out of range, reads as missing, so
// that an object in "unlimited" never turns the storage check off.
namespace
{
    struct AccountAnswerCase
    {
        const char* name;
        const char* answer;
        // nullopt means read must give nothing at all for this answer.
        std::optional<AccountAnswer> record;
    };

    // The fields are given in the order tier, used, limit, unlimited.
    AccountAnswer record (const char* tier, juce::int64 used, juce::int64 limit, bool unlimited)
    {
        return { tier, used, limit, unlimited };
    }

    class AccountAnswerReader : public testing::TestWithParam<AccountAnswerCase>
    {
    };
} // namespace

TEST_P (AccountAnswerReader, ReadsEachMemberByItsTypeAndRange)
{
    // Empty text and top-level scalars reach AccountAnswer as JsonReader's missing value, and they
    // give no record just as an array does.
    const auto read = AccountAnswer::read (JsonReader::read (GetParam().answer));

    // Both must agree on whether there is a record at all; the fields are compared only when there
    // is one.
    ASSERT_EQ (read.has_value(), GetParam().record.has_value());

    if (read.has_value())
    {
        EXPECT_EQ (*read, *GetParam().record);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Answers, AccountAnswerReader,
    testing::Values (
        AccountAnswerCase { "Complete",
                            R"({"tier":"pro","bytesUsed":2500000000,"storageLimit":10000000000,"unlimited":false})",
                            record ("pro", 2500000000, 10000000000, false) },
        AccountAnswerCase { "Unlimited", R"({"tier":"studio","bytesUsed":1,"storageLimit":0,"unlimited":true})",
                            record ("studio", 1, 0, true) },
        AccountAnswerCase { "NoMembers", "{}", record ("", 0, 0, false) },
        AccountAnswerCase { "UnlimitedAnObject", R"({"tier":"free","unlimited":{"yes":true}})",
                            record ("free", 0, 0, false) },
        AccountAnswerCase { "UnlimitedAText", R"({"tier":"free","unlimited":"true"})", record ("free", 0, 0, false) },
        AccountAnswerCase { "UnlimitedANumber", R"({"tier":"free","unlimited":1})", record ("free", 0, 0, false) },
        AccountAnswerCase { "TierAnObject", R"({"tier":{"name":"pro"},"bytesUsed":5})", record ("", 5, 0, false) },
        AccountAnswerCase { "TierANumber", R"({"tier":3,"bytesUsed":5})", record ("", 5, 0, false) },
        AccountAnswerCase { "FiguresAsDigits", R"({"tier":"pro","bytesUsed":"9500000000","storageLimit":"1"})",
                            record ("pro", 9500000000, 1, false) },
        AccountAnswerCase { "FiguresOutOfRange",
                            R"({"tier":"pro","bytesUsed":1e300,"storageLimit":-5,"unlimited":false})",
                            record ("pro", 0, 0, false) },
        AccountAnswerCase { "FiguresFractional", R"({"tier":"pro","bytesUsed":2.5,"storageLimit":[1]})",
                            record ("pro", 0, 0, false) },
        AccountAnswerCase { "AnArray", "[1,2]", std::nullopt }, AccountAnswerCase { "AText", R"("pro")", std::nullopt },
        AccountAnswerCase { "NoAnswer", "", std::nullopt }),
    NamedAfterCase());
