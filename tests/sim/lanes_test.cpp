// The choice of code for the pacer's lanes: the check before the first batch
// takes every path of the lanes, so a fault in one of them makes the code
// fall back to the next one down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/column.h"
#include "platform/sim/lanes.h"

namespace qm70::sim::test {
namespace {

// The code below `code` that the machine runs.
LaneCode NextDown(LaneCode code) {
    // This counts down through the enum's numbers, so LaneCode must be numbered from the last
    // choice up to the best. The loop has no lower bound: a code below `code` that the machine
    // runs has to exist.
    int c = int(code) - 1;
    while (!MachineRuns(LaneCode(c)))
        --c;
    return LaneCode(c);
}

// Codes the processor cannot run are skipped, not failed. The check is an EXPECT with the code's
// name attached, so one bad code does not hide the result of the others.
TEST(LaneCheck, EveryCodeTheMachineRunsAgreesWithTheDirectEvaluation) {
    for (LaneCode code : kLaneCodes) {
        if (!MachineRuns(code)) continue;
        EXPECT_TRUE(LanesAgree(code)) << LaneName(code);
    }
}

TEST(LaneCheck, TheBestCodeRunsAndTheLineSaysWhy) {
    const std::string best = LaneName(BestLaneCode());
    // With nullopt no code is set by hand, and the choice starts from the best code the machine
    // runs.
    Lanes lanes = ChooseLanes(std::nullopt);
    EXPECT_EQ(lanes.code, BestLaneCode());
    // The function is compared as well as the code, because `convert` is what runs; a right name
    // over a wrong function would pass the other two checks.
    EXPECT_EQ(lanes.convert, LaneCodeFunction(BestLaneCode()));
    EXPECT_EQ(lanes.event, "qm70 lanes " + best + ": the best this processor runs, checked");
}

TEST(LaneCheck, ACodeSetByHandRunsAfterItsCheck) {
    for (LaneCode code : kLaneCodes) {
        if (!MachineRuns(code)) continue;
        Lanes lanes = ChooseLanes(code);
        EXPECT_EQ(lanes.code, code);
        // The line for kDirect does not end in "checked": the direct evaluation is what the other
        // codes are compared with.
        EXPECT_EQ(lanes.event, std::string("qm70 lanes ") + LaneName(code) +
                                   (code == LaneCode::kDirect ? ": as set" : ": as set, checked"));
    }
}

// ---- planted faults ------------------------------------------------------------

// Which word of a run a planted fault changes: `where` is asked of every
// word, in order, after the code converted the run; the first it picks is
// one code off. Each picks words of one path of the lanes only.
struct Fault {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture. What they need beyond the
    // run, such as which words went direct, reaches them through the globals.
    bool (*where)(const ColumnRun& run, std::size_t i);
};

// GoogleTest finds this overload by argument-dependent lookup and prints the fault's name; without
// it, it would print the struct's bytes.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

using Shape = ColumnRun::Shape;

// Word i lies at i * stride: with a stride of 3, word 2 is out[6], and out[1] and out[2] lie
// between words 0 and 1.
std::uint16_t Word(const ColumnRun& run, std::size_t i) {
    return run.out[i * run.stride];
}
// The range a run converts for: its codes and scale.
int RangeOf(const ColumnRun& run) {
    // The order matters: a lowest code of 0 means range 3 whatever the scale. The magnitude is
    // taken because the scale may be negative: with a lowest code other than 0, -20000 gives range
    // 2 and exactly 10000 gives range 1.
    if (run.lowest == 0) return 3;
    return std::fabs(run.scale) > 10000 ? 2 : 1;
}
bool FullGroup(const ColumnRun& run, std::size_t i) {
    // i - i % 4 is the first word of i's group. In a run of 10, word 7 is in the group from 4, and
    // 4 + 4 <= 10, so it is full; word 9 is in the group from 8, and 12 > 10, so it is not.
    return i - i % 4 + 4 <= run.count;
}

// Read by OneWordOff without a null check, so it must be set for as long as that function is
// planted.
const Fault* g_fault = nullptr;
// Sized and cleared by OneWordOff at the start of each run, so it describes the latest run only,
// and only once the code has converted it.
std::vector<bool> g_went_direct; // per word of the run: taken from the direct evaluation

bool WentDirect(std::size_t i) {
    return g_went_direct[i];
}
// In a full group of four, some from the direct evaluation and some not.
bool MixedGroup(const ColumnRun& run, std::size_t i) {
    // A group that is not full is turned away first, which also keeps the loop's j below the run's
    // count, the size of g_went_direct.
    if (!FullGroup(run, i)) return false;
    int direct = 0;
    for (std::size_t j = i - i % 4; j < i - i % 4 + 4; ++j)
        direct += WentDirect(j);
    return direct > 0 && direct < 4;
}

// Stands in for the run's own direct evaluation. The context is the original run, so the call is
// passed on with the original context, and the word comes out as it would have without the
// recording.
std::uint16_t RecordDirect(const void* context, SimNs t) {
    const ColumnRun& run = *static_cast<const ColumnRun*>(context);
    // The word's index comes back from its time: a reading at run.t + 3 * run.dt marks word 3. The
    // time must be one of the run's own, as the index is not checked.
    g_went_direct[std::size_t((t - run.t) / run.dt)] = true;
    return run.direct(run.context, t);
}

void OneWordOff(LaneFunction own, const ColumnRun& run) {
    g_went_direct.assign(run.count, false);
    // The copy changes only the direct evaluation and its context. It still writes to the caller's
    // `out`, so the words can be read through `run` afterwards.
    ColumnRun recorded = run;
    recorded.direct = RecordDirect;
    recorded.context = &run;
    own(recorded);
    for (std::size_t i = 0; i < run.count; ++i)
        if (g_fault->where(run, i)) {
            // The cast keeps the sum to 16 bits, so 0xFFFF becomes 0. Returning at once leaves one
            // wrong word per run and keeps `where` from being asked about words that have already
            // been changed.
            run.out[i * run.stride] = std::uint16_t(Word(run, i) + 1);
            return;
        }
}

// A code that writes between a strided column's words.
void WritesBetween(LaneFunction own, const ColumnRun& run) {
    // Every word of the run stays right here. The fault shows only to a check that also looks at
    // the places between the words, and a run with a stride of 1 has none.
    own(run);
    if (run.stride > 1) ++run.out[1];
}

class PlantedFault : public ::testing::TestWithParam<Fault> {
  protected:
    // The fault is taken out before g_fault is cleared, since OneWordOff follows that pointer. The
    // planting outlives a test, so one left behind would reach the tests that follow.
    void TearDown() override {
        PlantLaneFault(BestLaneCode(), nullptr);
        g_fault = nullptr;
    }
};

// The fault planted in the best code the machine runs: that code falls back
// to the next code down and the line says so; once the fault is gone, the
// best code runs again.
void ExpectFallBack(LaneFault fault) {
    // Both names are taken before the fault is planted, and the best code must have a running one
    // below it, as NextDown requires.
    const LaneCode best = BestLaneCode(), next = NextDown(best);
    PlantLaneFault(best, fault);
    // Asked directly first: if the check misses the fault, this line fails by itself and shows
    // that the check, not the choice, is to blame.
    EXPECT_FALSE(LanesAgree(best));
    Lanes lanes = ChooseLanes(std::nullopt);
    EXPECT_EQ(lanes.code, next);
    EXPECT_EQ(lanes.convert, LaneCodeFunction(next));
    EXPECT_EQ(lanes.event, std::string("qm70 lanes ") + LaneName(next) + ": " + LaneName(best) +
                               " gave other words than the direct evaluation; " + LaneName(next) +
                               " checked");
    // Set by hand, the same.
    EXPECT_EQ(ChooseLanes(best).code, next);
    // A null function takes the fault out. The next choice must check the code afresh, because a
    // remembered failure would keep the best code out.
    PlantLaneFault(best, nullptr);
    EXPECT_EQ(ChooseLanes(std::nullopt).code, best);
}

TEST_P(PlantedFault, MakesTheCodeFallBackAndTheLineSaySo) {
    // Set before the planting, because the check calls OneWordOff, which reads it.
    g_fault = &GetParam();
    ExpectFallBack(OneWordOff);
}

// Each entry stands for one path. A fault that no run of the check meets would change nothing, so
// LanesAgree would return true and the test would fail: the list also tests that the check's runs
// reach every one of these paths.
INSTANTIATE_TEST_SUITE_P(OneWordOfOnePath, PlantedFault,
                         ::testing::
                             Values(Fault{"LevelLane2",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.shape == Shape::kLevel && i % 4 == 2 &&
                                                     FullGroup(r, i);
                                          }},
                                    Fault{"RotationLane3OfTheFirstGroup",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.shape == Shape::kRotation && i == 3 &&
                                                     FullGroup(r, i);
                                          }},
                                    Fault{"RotationLane1FourTurnsOn",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // Word 5 is lane 1 of the second group, words 4 to
                                              // 7, so only a run of at least 8 words is changed.
                                              return r.shape == Shape::kRotation && i == 5 &&
                                                     FullGroup(r, i);
                                          }},
                                    Fault{"SquareLane1",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.shape == Shape::kSquare && i % 4 == 1 &&
                                                     FullGroup(r, i);
                                          }},
                                    Fault{"SquareAfterItsFirstChangeOfLevel",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // With equal levels there is no change to find, so
                                              // such runs are left alone. Otherwise the first word
                                              // that differs from word 0 is picked.
                                              return r.shape == Shape::kSquare && r.high != r.low &&
                                                     i > 0 && Word(r, i) != Word(r, 0);
                                          }},
                                    Fault{"WithNoise",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // Word 6 exists only in runs of 7 words or more;
                                              // shorter ones pass unchanged.
                                              return r.noise != 0 && i == 6;
                                          }},
                                    Fault{"WithoutNoise",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.noise == 0 && i == 6;
                                          }},
                                    Fault{"Reverse",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.scale < 0 && i == 0;
                                          }},
                                    Fault{"ClampedAtTheLowEnd",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // Going through int32_t turns a negative limit into
                                              // its two's-complement word, -32768 into 0x8000 for
                                              // example, so that it compares equal to the stored
                                              // word.
                                              return Word(r, i) ==
                                                     std::uint16_t(std::int32_t(r.lowest));
                                          }},
                                    Fault{
                                        "ClampedAtTheHighEnd",
                                        [](const ColumnRun& r, std::size_t i) {
                                            return Word(r, i) ==
                                                   std::uint16_t(std::int32_t(r.highest));
                                        }},
                                    Fault{"ClampedAtBothEndsInOneRun",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // The whole run is searched for each i, as one word
                                              // cannot tell whether both ends were met. The last
                                              // word is then the one changed.
                                              bool low = false, high = false;
                                              for (std::size_t j = 0; j < r.count; ++j) {
                                                  low = low ||
                                                        Word(r, j) ==
                                                            std::uint16_t(std::int32_t(r.lowest));
                                                  high = high ||
                                                         Word(r, j) ==
                                                             std::uint16_t(std::int32_t(r.highest));
                                              }
                                              return low && high && i == r.count - 1;
                                          }},
                                    Fault{"Range1",
                                          [](const ColumnRun& r,
                                             std::size_t i) { return RangeOf(r) == 1 && i == 0; }},
                                    Fault{"Range2",
                                          [](const ColumnRun& r,
                                             std::size_t i) { return RangeOf(r) == 2 && i == 0; }},
                                    Fault{"Range3",
                                          [](const ColumnRun& r,
                                             std::size_t i) { return RangeOf(r) == 3 && i == 0; }},
                                    Fault{"TheLastGroupWhenNotFull",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // In a run of 10, 10 % 4 is 2, so word 9 lies in a
                                              // last group of only two words. Runs below 4 words
                                              // belong to the next fault.
                                              return r.count >= 4 && r.count % 4 != 0 &&
                                                     i == r.count - 1;
                                          }},
                                    Fault{"ARunShorterThanAGroup",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.count < 4 && i == 0;
                                          }},
                                    // Readings near a half code, which the lanes take from the
                                    // direct evaluation, in every shape; and groups where some are
                                    // and some not.
                                    Fault{"NearAHalfCodeInALevel",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // The marks are complete by now, because OneWordOff
                                              // asks only after the code has converted the whole
                                              // run.
                                              return r.shape == Shape::kLevel && WentDirect(i);
                                          }},
                                    Fault{"NearAHalfCodeInARotation",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.shape == Shape::kRotation && WentDirect(i);
                                          }},
                                    Fault{"NearAHalfCodeInASquare",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return r.shape == Shape::kSquare && WentDirect(i);
                                          }},
                                    Fault{"NearAHalfCodeAmidFarOnes",
                                          [](const ColumnRun& r, std::size_t i) {
                                              // This fault and the next split the same mixed
                                              // groups between them: here a word taken from the
                                              // direct evaluation, there one the lanes computed
                                              // beside it.
                                              return MixedGroup(r, i) && WentDirect(i);
                                          }},
                                    Fault{"FarFromAHalfCodeAmidNearOnes",
                                          [](const ColumnRun& r, std::size_t i) {
                                              return MixedGroup(r, i) && !WentDirect(i);
                                          }},
                                    Fault{"AStridedRun",
                                          [](const ColumnRun& r,
                                             std::size_t i) { return r.stride > 1 && i == 1; }}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants each one unique, hence the fault names without
                             // spaces.
                             return std::string(info.param.name);
                         });

// A TEST_F on the parameterised fixture gets its TearDown but has no parameter, so GetParam must
// not be called here. WritesBetween does not need g_fault.
TEST_F(PlantedFault, BetweenAStridedColumnsWords) {
    ExpectFallBack(WritesBetween);
}

} // namespace
} // namespace qm70::sim::test
