// The stream console turns screen positions into a log that reads top to bottom.
#include <gtest/gtest.h>
#include <string>

#include "output_capture.h"
#include "platform/textcon/output.h"

namespace qm70::textcon {
namespace {

using test::Write;

TEST(StreamOutput, RewritingTheSameRowsGivesOneBlockPerPass) {
    test::PipeCapture capture;
    auto out = MakeStreamOutput(capture.fd());
    out->Clear();
    Write(*out, "header");
    out->LineEnd();
    for (int pass = 1; pass <= 2; ++pass) { // as pollmode's sweeps
        out->LineEnd();
        out->MoveTo(1, 3);
        Write(*out, pass == 1 ? "a1" : "a2");
        out->LineEnd();
        Write(*out, pass == 1 ? "b1" : "b2");
        out->LineEnd();
        out->LineEnd();
    }
    out->Finish();
    EXPECT_EQ(capture.Take(), "header\n\na1\nb1\n\n\na2\nb2\n\n");
}

TEST(StreamOutput, CursorMovesDegradeToLineEndsAndPadding) {
    test::PipeCapture capture;
    auto out = MakeStreamOutput(capture.fd());
    out->MoveTo(1, 5);
    Write(*out, "Value:");
    out->MoveTo(10, 5); // right on the same row: padded
    Write(*out, "12");
    out->MoveTo(3, 5); // back on the same row: a new line
    Write(*out, "x");
    out->MoveTo(2, 1); // another row
    Write(*out, "y\b\rz\n");
    out->Clear();
    Write(*out, "after clear");
    out->Finish(); // the unfinished line gets its line end
    EXPECT_EQ(capture.Take(), "Value:   12\n  x\n yz\nafter clear\n");
}

} // namespace
} // namespace qm70::textcon
