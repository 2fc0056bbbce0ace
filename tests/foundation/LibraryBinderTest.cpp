/*
 * Checks how BindLibrary fills function pointers from a shared library: one that cannot be loaded,
 * one that lacks an entry and one that has them all. Most variables are first set to a marker that
 * is neither null nor a real function, so a pointer left alone can be told from one that was
 * nulled or bound.
 */
#include "LibraryBinder.h"

#include <gtest/gtest.h>

namespace {
using TFn = int (*)();
TFn Marker() { return reinterpret_cast<TFn>(1); } // "unchanged" marker
} // namespace

TEST(BindLibrary, MissingLibraryTouchesNoVariable)
{
    // Starts non-null so that the check below shows the failed call itself nulling the handle.
    void *module = reinterpret_cast<void *>(1);
    TFn a = Marker();
    EXPECT_FALSE(BindLibrary(module, "/no/such/library.so", {{&a, "viOpen"}}));
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(a, Marker());
}

TEST(BindLibrary, StopsAtTheFirstMissingEntry)
{
    void *module = nullptr;
    TFn v[8];
    for (TFn &f : v)
        f = Marker();
    // The third of eight entries is what the partial library lacks.
    EXPECT_FALSE(BindLibrary(module, VORM_TESTLIB_PARTIAL,
                             {{&v[0], "viOpen"}, {&v[1], "viRead"}, {&v[2], "WinUsb_FlushPipe"},
                              {&v[3], "viWrite"}, {&v[4], "viClose"}, {&v[5], "viClear"},
                              {&v[6], "viFlush"}, {&v[7], "viScanf"}}));
    // A missing entry fails the call but leaves the handle set, unlike a library that cannot be
    // loaded.
    EXPECT_NE(module, nullptr);
    EXPECT_NE(v[0], nullptr);
    EXPECT_NE(v[0], Marker());
    EXPECT_NE(v[1], Marker());
    EXPECT_EQ(v[2], nullptr);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(v[i], Marker()) << i;
}

TEST(BindLibrary, CompleteLibraryFillsEveryVariable)
{
    void *module = nullptr;
    TFn a = nullptr, b = nullptr;
    EXPECT_TRUE(BindLibrary(module, VORM_TESTLIB_FULL, {{&a, "viOpen"}, {&b, "WinUsb_FlushPipe"}}));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(a(), 0); // really the library's function

    // No entries: true exactly when the library loads.
    EXPECT_TRUE(BindLibrary(module, VORM_TESTLIB_FULL, {}));
    EXPECT_FALSE(BindLibrary(module, "/no/such/library.so", {}));
}
