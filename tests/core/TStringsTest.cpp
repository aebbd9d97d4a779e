// The line list that statements are held in.
#include <gtest/gtest.h>

#include "core/TStrings.h"

TEST(TStrings, TextEndsEveryLineWithCrLf) {
    TStrings lines;
    EXPECT_EQ(lines.Text(), "");
    lines.Add("select * from new");
    EXPECT_EQ(lines.Text(), "select * from new\r\n");
    lines.Add("where code = 1");
    EXPECT_EQ(lines.Text(), "select * from new\r\nwhere code = 1\r\n");
    // Both CR LF and a lone LF split lines, and the unterminated "c" still counts as a third line;
    // Text() then writes CR LF after each of the three.
    lines.SetText("a\r\nb\nc");
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines.Text(), "a\r\nb\r\nc\r\n");
}

TEST(TStrings, AnnouncesEveryChangeBeforeItHappens) {
    TStrings lines;
    int changes = 0;
    lines.OnChanging = [&] {
        ++changes;
        // The handler runs before each change, so Add still sees 0 lines and Clear still sees the
        // 1 line added.
        EXPECT_EQ(lines.Count(), changes == 1 ? 0 : 1);  // still the old contents
    };
    lines.Add("one");
    lines.Clear();
    EXPECT_EQ(changes, 2);
    lines.Clear();  // already empty: nothing changes
    EXPECT_EQ(changes, 2);
}
