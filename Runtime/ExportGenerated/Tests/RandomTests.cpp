// RarodEngine.Random drawn through the runtime, against the generator's
// sequence computed here in 64-bit arithmetic.
#include <climits>
#include <cstdint>
#include <ctime>
#include <set>
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"

namespace
{
// Keeps four 32-bit state words in 64-bit variables, so bits that leave the low 32 must be masked
// off by hand after a multiplication or left shift. The right shifts and XORs need no mask.
struct Reference
{
    uint64_t s[4];

    explicit Reference(uint32_t seed)
    {
        s[0] = seed;
        for (int i = 1; i < 4; ++i)
            s[i] = (s[i - 1] * 1812433253ull + 1ull) & 0xFFFFFFFFull;
    }
    uint64_t Next()
    {
        uint64_t t = (s[0] ^ (s[0] << 11)) & 0xFFFFFFFFull;
        t ^= t >> 8;
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = s[3] ^ (s[3] >> 19) ^ t;
        return s[3];
    }
    // The lower bound is included and the upper excluded; reversed bounds count down from min, so
    // Range(3, 0) gives 3, 2 or 1. Arguments are 64-bit because INT_MAX - INT_MIN does not fit in
    // an int.
    int64_t Range(int64_t min, int64_t max)
    {
        if (min < max)
            return min + int64_t(Next() % uint64_t(max - min));
        if (min > max)
            return min - int64_t(Next() % uint64_t(min - max));
        // Returning without calling Next leaves the state untouched, so later draws do not shift.
        return min;
    }
};

int RangeInt(int min, int max)
{
    return Call<int>("Random:RangeInt (int,int)", &min, &max);
}

class ManagedRandom : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(EngineImage(), nullptr); }
};
} // namespace

// Runs before any test of this process reseeds the generator.
TEST_F(ManagedRandom, ProcessStartSeedsFromTheCalendarTime)
{
    int draws[4];
    for (int& d : draws)
        d = RangeInt(0, 1 << 30);
    const uint32_t now = uint32_t(std::time(nullptr));
    bool found = false;
    // The seeding moment is unknown here, so each second of the last ten minutes is tried as a
    // seed until one reproduces all four draws.
    for (uint32_t seed = now - 600; seed <= now && !found; ++seed)
    {
        Reference reference(seed);
        found = true;
        for (int d : draws)
            found = found && reference.Range(0, 1 << 30) == d;
    }
    EXPECT_TRUE(found);
}

TEST_F(ManagedRandom, SeededDrawsFollowTheGeneratorAndEqualBoundsDrawNothing)
{
    SetScriptRandomSeed(0x5EED1234u);
    Reference reference(0x5EED1234u);
    // Equal pairs sit between the others on purpose: a draw spent on {5, 5} would put the
    // following results out of step with the reference.
    const int bounds[][2] = {{0, 10},        {-10, 10},      {5, 5},     {3, 0},           {0, 1},
                             {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {-7, -7}, {100, 1000000}, {INT_MIN, 0}};
    for (int round = 0; round < 20; ++round)
        for (const auto& b : bounds)
            ASSERT_EQ(RangeInt(b[0], b[1]), reference.Range(b[0], b[1])) << b[0] << ", " << b[1] << " round " << round;
}

TEST_F(ManagedRandom, DrawsStayInTheirHalfOpenRange)
{
    SetScriptRandomSeed(47u);
    // Collects the results of the reversed range, to show that 1, 2 and 3 all occur and 0 does
    // not.
    std::set<int> reversed;
    for (int i = 0; i < 300; ++i)
    {
        EXPECT_EQ(RangeInt(0, 1), 0);
        const int down = RangeInt(3, 0);
        EXPECT_TRUE(down >= 1 && down <= 3) << down;
        reversed.insert(down);
        const int full = RangeInt(INT_MIN, INT_MAX);
        EXPECT_NE(full, INT_MAX);
        const int fullDown = RangeInt(INT_MAX, INT_MIN);
        EXPECT_NE(fullDown, INT_MIN);
        const int negative = RangeInt(-5, -2);
        EXPECT_TRUE(negative >= -5 && negative < -2) << negative;
    }
    EXPECT_EQ(reversed, (std::set<int>{1, 2, 3}));
}
