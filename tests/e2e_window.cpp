// The lock window as a user and a launcher meet it: what it prints while it is built, where
// and how it shows, the keys that end it, hidden start, and the failures it reports.
#include <gtest/gtest.h>

#include "lockscreen.hpp"

using namespace rig;

TEST(LockWindow, SleepGestureSmoke) {
    X x;
    LockScreen lock;
    ASSERT_TRUE(lock.start_shown(x)) << lock.child().err();
    x.stroke(cell_path({{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    ASSERT_TRUE(lock.child().wait_for_line("sleep: 2000")) << lock.child().err();
    x.key("q");
    EXPECT_EQ(lock.child().wait(5000), 0);
}
