// What the page is told besides its frames: the controls with their boxes,
// and the figures in the screen's own text.
#include <gtest/gtest.h>

#include "platform/web/page_notes.h"

namespace qm70::web {
namespace {

// Checks the JSON text a page receives, built by ControlsNote from the control list and by
// ReadingsNote from a model and its state. Both results are compared as whole strings, so a change
// in key order, spacing or number format fails here. A label's quote, backslash and newline must
// come out escaped, or they would break the string they stand in.
TEST(PageNotesTest, ControlsAreTheirBoxesAndALabelCannotEndTheMessage) {
    remote::Controls controls;
    controls.list = {{0, "MODE", 44, 42, 92, 33}, {1, "a\"b\\c\n", 1, 2, 3, 4}};
    EXPECT_EQ(ControlsNote(controls),
              "{\"controls\":[{\"index\":0,\"label\":\"MODE\",\"box\":[44,42,92,33]},"
              "{\"index\":1,\"label\":\"a\\\"b\\\\c\\u000a\",\"box\":[1,2,3,4]}]}");
    EXPECT_EQ(ControlsNote({}), "{\"controls\":[]}");
}

TEST(PageNotesTest, ReadingsAreTheShownChannelsInTheScreensTextModeByMode) {
    remote::Model model;
    model.channels = 2;
    model.modes = 2;
    model.decimals = 5;
    remote::ModelState state;
    // The slots run mode by mode, at mode * channels + channel: slot 2 is channel 0 in Reverse,
    // and the empty slots 1 and 3 are channel 1.
    state.figures = {remote::Figures{9830, 1.499981, 0.003967, 1.5, 1.496},
                     std::nullopt, // not reported yet: left out
                     remote::Figures{-9829, -1.499829, 0.0, -1.49, -1.51}, std::nullopt};
    // Figures are strings with the model's five decimals, so 0.003967 becomes 0.00397 and 1.5
    // becomes 1.50000.
    EXPECT_EQ(ReadingsNote(&model, &state),
              "{\"readings\":[{\"channel\":0,\"mode\":\"Normal\",\"code\":\"9830\","
              "\"mean\":\"1.49998\",\"pp\":\"0.00397\",\"max\":\"1.50000\",\"min\":\"1.49600\"},"
              "{\"channel\":0,\"mode\":\"Reverse\",\"code\":\"-9829\",\"mean\":\"-1.49983\","
              "\"pp\":\"0.00000\",\"max\":\"-1.49000\",\"min\":\"-1.51000\"}]}");
    // The state still holds its four slots; the model's channel count alone empties the list.
    model.channels = 0;
    EXPECT_EQ(ReadingsNote(&model, &state), "{\"readings\":[]}") << "a program measuring nothing";
    EXPECT_EQ(ReadingsNote(nullptr, nullptr), "{\"readings\":[]}");
}

} // namespace
} // namespace qm70::web
