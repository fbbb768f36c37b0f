// The simulator's errors and warnings: the flags each leaves and the text the user sees.
#include <gtest/gtest.h>

#include <string>

#include "services/debugger_services.h"
#include "sim/errors.h"
#include "sim/services.h"

namespace {

struct StopCase {
    int code;
    bool error;   // raised as an error, else as a warning
    const char* text;
};

const StopCase kStops[] = {
    {0, true, "Stack Over Range !!!"},
    {0, false, "Stack Over Range !!!"},
    {1, true, "Stack Under Range !!!"},
    {1, false, "Stack Under Range !!!"},
    {2, true, "Interrupt happen, Stack Over Range !!!"},
    {3, true, "The IP of RETx does not exist !!!"},
    {4, false, "IP Over 16K Range !!!"},
    {5, true, "IP jump over range !!!"},
    {6, false, "The ram can not be accessed !!!"},
    {7, false, "The ram can not be writted !!!"},
    {8, false, "The command access to undefined ROM !!!"},
    {9, true, "The code can't be decoded !!!"},
    {10, true, "Watch dog overflow !!!"},
    {11, false, "Clock can't stop, because port wake up !!!"},
    {12, true, "CPU be set at reserved status !!!"},
    {13, true, "Unknow Error happen in Simulate !!!"},
    {-1, false, "Unknow Error happen in Simulate !!!"},
    {255, true, "Unknow Error happen in Simulate !!!"},
};

class SimStops : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override
    {
        kvx::resetSimErrors();
        g_StopRequest = 0;
    }
    void TearDown() override
    {
        kvx::resetSimErrors();
        g_StopRequest = 0;
    }
};

TEST_P(SimStops, SetTheirFlagsAndShowTheirText)
{
    const StopCase& c = GetParam();
    g_RunStopFlags = 0x5;   // an error stop leaves only its own bit
    EXPECT_EQ(c.error ? Sim_Error_Stop(c.code) : Sim_Warning_Stop(c.code), c.code);
    EXPECT_EQ(g_SimErrorCode, c.code);
    EXPECT_EQ(g_StopRequest.load(), 1);
    EXPECT_EQ(g_SimErrorFlag, c.error ? 1 : 0);
    EXPECT_EQ(g_SimWarningFlag, c.error ? 0 : 1);
    EXPECT_EQ(g_RunStopFlags, c.error ? kRunStopError : 0x5u);
    EXPECT_EQ(Sim_Error_Text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Codes, SimStops, ::testing::ValuesIn(kStops));

TEST(SimStopText, WithoutAnErrorOrWarningTheRunLeftTheProgram)
{
    kvx::resetSimErrors();
    g_SimErrorCode = 9;   // a code from before is not shown once the flags are clear
    EXPECT_EQ(Sim_Error_Text(), "No Code Here, please check PFLAG state !!!");
    kvx::resetSimErrors();
}

}  // namespace
