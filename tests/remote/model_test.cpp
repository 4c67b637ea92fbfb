// A setting posted by name is stepped as a person steps it with the keys:
// through the control's handler, large steps while the way is one, then
// small ones, stopping at the handler's own bound.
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

} // namespace
} // namespace qm70::remote
