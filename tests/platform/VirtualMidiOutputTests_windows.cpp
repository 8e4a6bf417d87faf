/*
 * On Windows, open makes no virtual port and returns nullptr.
 */
#include "platform/VirtualMidiOutput.h"

#include <gtest/gtest.h>

TEST (VirtualMidiOutput, WindowsOpensNone)
{
    EXPECT_EQ (VirtualMidiOutput::open ("Velmora Mixvane"), nullptr);
}
