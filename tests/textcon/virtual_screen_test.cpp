/*
 * Drives a screen of 25 rows by 80 columns with a cursor counted from 1, through writes, line ends
 * and cursor moves, and then reads the result back by row and cursor position. Each test makes its
 * own screen, so nothing carries over between them. The last test gives the screen a pipe and
 * checks the text that Finish sends there.
 */
#include "platform/textcon/virtual_screen.h"

#include <gtest/gtest.h>
#include <string>

#include "output_capture.h"

namespace qm70::textcon {
namespace {

using test::Write;

TEST(VirtualScreen, WritesAtTheCursorAndLineEndsGoToColumnOne) {
    VirtualScreen screen;
    Write(screen, "header");
    screen.LineEnd();
    screen.LineEnd();
    Write(screen, "row three");
    // Column 5 holds the t of "three", so XY replaces "th" and leaves the rest of the row alone.
    screen.MoveTo(5, 3);
    Write(screen, "XY");
    screen.MoveTo(78, 10);
    Write(screen, "end");
    EXPECT_EQ(screen.Row(1), "header");
    EXPECT_EQ(screen.Row(2), "");
    EXPECT_EQ(screen.Row(3), "row XYree");
    EXPECT_EQ(screen.Row(10), std::string(77, ' ') + "end");
    EXPECT_EQ(screen.cursor().column, 1); // "end" filled column 80 and wrapped
    EXPECT_EQ(screen.cursor().row, 11);
}

TEST(VirtualScreen, WrapsAfterColumn80) {
    VirtualScreen screen;
    screen.MoveTo(1, 4);
    Write(screen, std::string(80, 'a') + "bc");
    EXPECT_EQ(screen.Row(4), std::string(80, 'a'));
    EXPECT_EQ(screen.Row(5), "bc");
    EXPECT_EQ(screen.cursor().column, 3);
    EXPECT_EQ(screen.cursor().row, 5);
}

TEST(VirtualScreen, ScrollsUpAtRow25) {
    VirtualScreen screen;
    for (int i = 1; i <= 25; ++i) {
        Write(screen, "line " + std::to_string(i));
        // The first 24 line ends bring the cursor to row 25 and the 25th scrolls, so line n ends
        // up on row n - 1.
        screen.LineEnd(); // the last one scrolls
    }
    EXPECT_EQ(screen.Row(1), "line 2");
    EXPECT_EQ(screen.Row(24), "line 25");
    EXPECT_EQ(screen.Row(25), "");
    EXPECT_EQ(screen.cursor().row, 25);

    // Filling the bottom row to column 80 scrolls as well.
    Write(screen, std::string(80, 'z'));
    EXPECT_EQ(screen.Row(24), std::string(80, 'z'));
    EXPECT_EQ(screen.Row(1), "line 3");
}

TEST(VirtualScreen, ControlCharactersMoveTheCursor) {
    VirtualScreen screen;
    screen.MoveTo(1, 2);
    // The backspace puts X over the c, the carriage return puts Y over the a, and the line feed
    // goes down from column 2, where Z lands.
    Write(screen, "abc\bX\rY\nZ");
    EXPECT_EQ(screen.Row(2), "YbX");
    EXPECT_EQ(screen.Row(3), " Z"); // line feed keeps the column
    screen.MoveTo(1, 25);
    Write(screen, "q\n");
    // A line feed on row 25 scrolls just as LineEnd does, which lifts the q to row 24.
    EXPECT_EQ(screen.Row(24), "q");
    screen.MoveTo(1, 5);
    Write(screen, "\bk"); // backspace stops at column 1
    EXPECT_EQ(screen.Row(5), "k");
}

TEST(VirtualScreen, ClearBlanksEverythingAndHomesTheCursor) {
    VirtualScreen screen;
    screen.MoveTo(10, 10);
    Write(screen, "gone");
    screen.Clear();
    // Written without a MoveTo, so it reaches row 1 only if Clear moved the cursor back from row
    // 10.
    Write(screen, "x");
    EXPECT_EQ(screen.Row(1), "x");
    EXPECT_EQ(screen.Row(10), "");
}

TEST(VirtualScreen, FinishDumps25RowsWithoutTrailingBlanks) {
    test::PipeCapture out;
    VirtualScreen screen(out.fd());
    Write(screen, "top   ");
    screen.MoveTo(3, 25);
    Write(screen, "bottom  ");
    screen.Finish();
    screen.Finish(); // once only
    // One line end for each of the 25 rows: 1 + 23 + 1. Blanks before the text are kept, those
    // after it dropped.
    std::string expected = "top\n" + std::string(23, '\n') + "  bottom\n";
    EXPECT_EQ(out.Take(), expected);
}

} // namespace
} // namespace qm70::textcon
