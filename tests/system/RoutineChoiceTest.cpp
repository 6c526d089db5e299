#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/RoutineChoice.h"

namespace tavik {
namespace {

struct TFakeSet {
  const char* Name = nullptr;
};

// A unit with a set of every family, whether or not the processor runs it.
constexpr TRoutineEntry<TFakeSet> kEveryFamily[] = {
    {RoutineFamily::Reference, {"reference"}}, {RoutineFamily::Portable, {"portable"}},
    {RoutineFamily::Sse2, {"sse2"}},           {RoutineFamily::Avx2, {"avx2"}},
    {RoutineFamily::Neon, {"neon"}},
};

class RoutineChoiceTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetRoutineLimit(); }
};

TEST_F(RoutineChoiceTest, KeepsTheSetsTheProcessorRunsInTableOrder) {
  const TRoutineChoice<TFakeSet> choice(kEveryFamily);
  std::vector<std::string> expected;
  for (const auto& entry : kEveryFamily) {
    if (ProcessorRuns(entry.Family)) expected.emplace_back(entry.Routines.Name);
  }
  std::vector<std::string> supported;
  for (const TFakeSet& set : choice.Supported()) supported.emplace_back(set.Name);
  EXPECT_EQ(supported, expected);
  ASSERT_FALSE(supported.empty());
  EXPECT_EQ(supported.front(), "reference") << "every processor runs the reference";
  EXPECT_EQ(supported[1], "portable");
  for (const auto& entry : kEveryFamily) {
    EXPECT_EQ(RoutineFamilyName(entry.Family), entry.Routines.Name);
  }
}

// The limit picks the last supported set at or before it, for choices made
// before the limit changed as well as after.
TEST_F(RoutineChoiceTest, BestFollowsTheLimit) {
  const TRoutineChoice<TFakeSet> choice(kEveryFamily);
#if defined(TAVIK_REFERENCE_PATHS) && TAVIK_REFERENCE_PATHS
  EXPECT_STREQ(choice.Best().Name, "reference");
#else
  EXPECT_STREQ(choice.Best().Name, choice.Supported().back().Name);
#endif
  for (const auto& entry : kEveryFamily) {
    LimitRoutines(entry.Family);
    const char* expected = "reference";
    for (const auto& e : kEveryFamily) {
      if (e.Family <= entry.Family && ProcessorRuns(e.Family)) expected = e.Routines.Name;
    }
    EXPECT_STREQ(choice.Best().Name, expected) << "limit " << RoutineFamilyName(entry.Family);
  }
}

// A unit without a set of the limit's family, or of any the processor runs
// beyond the reference, falls back to what it has.
TEST_F(RoutineChoiceTest, AUnitWithFewSetsFallsBack) {
  constexpr TRoutineEntry<TFakeSet> kTwo[] = {{RoutineFamily::Reference, {"reference"}},
                                              {RoutineFamily::Portable, {"portable"}}};
  const TRoutineChoice<TFakeSet> choice(kTwo);
  LimitRoutines(RoutineFamily::Neon);
  EXPECT_STREQ(choice.Best().Name, "portable");
  LimitRoutines(RoutineFamily::Reference);
  EXPECT_STREQ(choice.Best().Name, "reference");
}

}  // namespace
}  // namespace tavik
