// A setting posted by name is stepped as a person steps it with the keys:
// through the control's handler, large steps while the way is one, then
// small ones, stopping at the handler's own bound. The state a key test
// hands over is the program's as it was then.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/remote/model.h"

namespace qm70::remote {
namespace {

// A control whose handler steps and clamps as the scope's offsets do.
struct FakeControl {
    FakeControl(int v, int lo, int hi, int step) : value(v), least(lo), most(hi), large(step) {}
    int value, least, most, large;
    std::vector<int> codes; // what the handler was called with
    bool stuck = false;     // a handler that never moves

    Setting AsSetting() {
        Setting s;
        s.large_step = large;
        s.value = [this] { return value; };
        s.least = [this] { return least; };
        s.most = [this] { return most; };
        s.handler = [this](int code) {
            codes.push_back(code);
            if (stuck) return;
            const int step[] = {-large, -1, large, 1};
            value = std::clamp(value + step[code], least, most);
        };
        return s;
    }
};

constexpr int LD = kLargeDecrease, SD = kSmallDecrease, LI = kLargeIncrease, SI = kSmallIncrease;

TEST(ApplySetting, StepsThroughTheHandlerAsTheKeysWould) {
    struct Case {
        const char* what;
        int value, least, most, large, target;
        std::vector<int> codes;
        bool bounded;
    };
    const Case cases[] = {
        {"large steps, then small", 0, -36, 36, 8, 20, {LI, LI, SI, SI, SI, SI}, false},
        {"past the bound: to it", 30, -36, 36, 8, 37, {SI, SI, SI, SI, SI, SI}, true},
        {"downwards", 5, -36, 36, 8, -12, {LD, LD, SD}, false},
        {"below the least", 12, 0, 490, 10, -1, {LD, SD, SD}, true},
        {"an index: small steps only", 11, 0, 11, 1, 8, {SD, SD, SD}, false},
        {"already there: no step", 3, 0, 7, 1, 3, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeControl control{c.value, c.least, c.most, c.large};
        Model model;
        model.settings.push_back(control.AsSetting());
        SettingRequest request;
        request.target = c.target;
        ApplySetting(&model, request);
        EXPECT_EQ(control.codes, c.codes);
        EXPECT_EQ(control.value, std::clamp(c.target, c.least, c.most));
        EXPECT_EQ(request.bounded.load(), c.bounded);
    }
}

TEST(ApplySetting, AStepThatMovesNothingEndsIt) {
    FakeControl control{0, 0, 7, 1};
    control.stuck = true;
    Model model;
    model.settings.push_back(control.AsSetting());
    SettingRequest request;
    request.target = 5;
    ApplySetting(&model, request);
    EXPECT_EQ(control.codes, std::vector<int>{SI});
}

TEST(ApplySetting, AMachineChangeRunsInsteadOfASetting) {
    int runs = 0;
    SettingRequest request;
    request.setting = 9; // no such setting: the change is all there is
    request.change = [&] { ++runs; };
    ApplySetting(nullptr, request);
    EXPECT_EQ(runs, 1);
}

// The servers keep the state they took as long as they like: a key test
// hands a new one over only when something changed, and never changes one
// handed over before.
TEST(HandOverModelState, ANewStateOnlyWhenItChangedAndAnOldOneStaysAsItWas) {
    FakeControl control(2, -8, 8, 4);
    int channels_mean = 10;
    Model model;
    model.settings.push_back(control.AsSetting());
    model.channels = 2;
    model.modes = 1;
    model.figures = [&](int channel, int, Figures* f) {
        f->mean_code = channels_mean + channel;
        return channel == 0; // channel 1 not yet shown
    };
    DeclareModel(std::move(model));
    HandOverModelState();
    const std::shared_ptr<const ModelState> first = LatestModelState();
    ASSERT_TRUE(first);
    HandOverModelState();
    EXPECT_EQ(LatestModelState(), first) << "nothing changed, yet a new state";

    control.value = 5;
    channels_mean = 20;
    HandOverModelState();
    const std::shared_ptr<const ModelState> second = LatestModelState();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->values, std::vector<int>{5});
    ASSERT_EQ(second->figures.size(), 2u);
    EXPECT_EQ(second->figures[0]->mean_code, 20);
    EXPECT_FALSE(second->figures[1]);
    EXPECT_EQ(first->values, std::vector<int>{2});
    ASSERT_EQ(first->figures.size(), 2u);
    EXPECT_EQ(first->figures[0]->mean_code, 10);
    EXPECT_EQ(first->least, std::vector<int>{-8});
    DeclareModel({}); // the control goes with the test
}

} // namespace
} // namespace qm70::remote
