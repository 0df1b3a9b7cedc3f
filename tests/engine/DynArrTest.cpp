/*
 * Checks TDynArr's sharing rules: copies and assignments share one element store counted by
 * useCount, a move passes its place to the new holder without adding one, and elements are
 * destroyed only with the last holder. setLength always gives new storage, keeping a prefix and
 * default-filling growth. It leaves other holders on the old contents, and length zero gives null
 * data and useCount 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/records/DynArr.h"

using namespace strovel;

namespace {
// Counts live elements, so a release that ends elements too early or never shows.
struct Counted {
    // Shared by every Counted, so it is zeroed at the start of the test that reads it.
    static inline int alive = 0;
    int value = 7;
    Counted() { ++alive; }
    Counted(const Counted& o) : value(o.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
};
}  // namespace

TEST(DynArr, ElementsEndWithTheLastHolderOnly) {
    Counted::alive = 0;
    {
        TDynArr<Counted> a(3);
        EXPECT_EQ(Counted::alive, 3);
        {
            TDynArr<Counted> b = a;
            TDynArr<Counted> c;
            c = b;
            EXPECT_EQ(a.useCount(), 3);
            c[1].value = 9;
            EXPECT_EQ(a[1].value, 9) << "copies share the elements";
            // The move hands b's share to moved, so the count stays at three (a, c, moved) and b
            // ends empty.
            TDynArr<Counted> moved = std::move(b);
            EXPECT_EQ(a.useCount(), 3);
            EXPECT_TRUE(b.empty());
        }
        EXPECT_EQ(a.useCount(), 1);
        EXPECT_EQ(Counted::alive, 3) << "dropping other holders keeps the elements";
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(DynArr, SetLengthGivesNewStorageAndOtherHoldersKeepTheOld) {
    TDynArr<std::string> a{"one", "two", "three"};
    const TDynArr<std::string> before = a;
    a.setLength(5);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2], "three");
    EXPECT_EQ(a[4], "");
    EXPECT_FALSE(a.sharesWith(before));
    EXPECT_EQ(before.size(), 3u);
    a.setLength(1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], "one");
    a.setLength(0);
    EXPECT_TRUE(a.empty());
    // An empty array holds no storage at all, so there is nothing left to count.
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.useCount(), 0);
    EXPECT_EQ(before[1], "two");
}
