#pragma once

#include <gtest/gtest.h>

#include <string>

/** Names each case of a parameterised test after its own name field, so that listings say what it checks. */
struct NamedAfterCase
{
    template <typename Case>
    std::string operator() (const testing::TestParamInfo<Case>& testInfo) const
    {
        return std::string (testInfo.param.name);
    }
};
