/*
 * Checks how two run-time library loaders behave when a library is absent, present or incomplete.
 * The VISA one tries its list of names on each Bind until one loads and then stays bound. The
 * WinUSB one spends its single attempt on the first call, so a name set later has no effect.
 */
#include "VisaUnit.h"
#include "WinusbDll.h"

#include <gtest/gtest.h>

TEST(VisaBinder, RetriesUntilTheLibraryIsThere)
{
    TVisa visa;
    visa.LibraryNames = {QStringLiteral("/no/such/libvisa.so")};
    EXPECT_FALSE(visa.Bind());
    EXPECT_FALSE(visa.Bind());

    visa.LibraryNames = {QStringLiteral("/no/such/libvisa.so"), QStringLiteral(VORM_TESTLIB_FULL)};
    EXPECT_TRUE(visa.Bind());
    EXPECT_TRUE(visa.Bound);
    EXPECT_NE(visa.viOpenDefaultRM, nullptr);
    EXPECT_NE(visa.viUninstallHandler, nullptr);

    visa.LibraryNames.clear();
    EXPECT_TRUE(visa.Bind()) << "stays bound";
}

TEST(VisaBinder, TheDefaultNamesAreLookedUpWithoutTrouble)
{
    TVisa visa; // on a machine without VISA: false, and nothing breaks
    visa.Bind();
    EXPECT_EQ(visa.Bound, visa.viOpenDefaultRM != nullptr);
}

TEST(WinusbBinder, TriesOnlyOnce)
{
    TWinusb winusb;
    EXPECT_FALSE(winusb.Bind()); // there is no winusb.dll here
    EXPECT_FALSE(winusb.AttemptPending);
    winusb.LibraryName = QStringLiteral(VORM_TESTLIB_FULL);
    EXPECT_FALSE(winusb.Bind()) << "a later install is not looked at";

    TWinusb fresh;
    fresh.LibraryName = QStringLiteral(VORM_TESTLIB_FULL);
    EXPECT_TRUE(fresh.Bind());
    EXPECT_NE(fresh.WinUsb_Free, nullptr);
}

// Entries are looked up in order and the lookup stops at the first missing one, so a pointer can
// be set although Bind failed.
TEST(WinusbBinder, MissingFlushPipeLeavesTheLaterEntryEmpty)
{
    TWinusb winusb;
    winusb.LibraryName = QStringLiteral(VORM_TESTLIB_PARTIAL);
    EXPECT_FALSE(winusb.Bind());
    EXPECT_NE(winusb.WinUsb_ResetPipe, nullptr);
    EXPECT_EQ(winusb.WinUsb_FlushPipe, nullptr);
    EXPECT_EQ(winusb.WinUsb_Free, nullptr);
}
