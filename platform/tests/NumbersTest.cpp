/*
 * Converts numbers to text and back and compares the results with tables of expected values. The
 * Try functions report failure through their return value and store the number in the caller's
 * variable, the plain ones throw EConvertError, and the Def ones return the fallback they are
 * given. Floating-point text is also written and read again, which ties the two directions
 * together. The last test fixes how halves and negative values are rounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform_Errors.h"
#include "Platform_Numbers.h"

using namespace platform;

TEST(FloatToStr, GeneralForm) {
  struct Case {
    double value;
    const char* text;
  };
  // At most 15 significant digits are written, without trailing zeros, so 1/3 ends after fifteen
  // threes and 0.30000000000000004 becomes 0.3. The rows also pin where the exponent form begins:
  // 1e14 is written in full but 1e15 as 1E15, and 0.0001 stays plain while 0.00001 becomes 1E-5.
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {16.0, "16"},
      {12.25, "12.25"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e15, "1E15"},
      {1e14, "100000000000000"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {-2.5e20, "-2.5E20"},
      {0.30000000000000004, "0.3"},
      {1e300, "1E300"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
  EXPECT_EQ(FloatToStr(NAN), "NAN");
  EXPECT_EQ(FloatToStr(-INFINITY), "-INF");
}

TEST(FloatToStr, ReadsBackWhatItWrites) {
  for (double v : {0.1, 3.14159, -1e-9, 96.0 / 25.4, 480.0 / 127}) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back));
    // Rounding to 15 digits changes a value by at most 5 parts in 1e15, so a relative tolerance of
    // 1e-14 is wide enough where exact equality would not hold.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
  // The edges of the double range and the values without digits: every written form reads, the same value or, at
  // the edge of the range, the nearest double.
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The largest double, 1.7976931348623157E308, is written as 1.79769313486232E308, which lies
  // slightly above the range. The reader must take that text as the largest double, although it
  // refuses 1.7976931348624E308 in the next test.
  for (double v : {max, -max, tiny, -tiny, double(INFINITY), -double(INFINITY)}) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back)) << FloatToStr(v);
    EXPECT_EQ(back, v) << FloatToStr(v);
  }
  double nan = 0;
  ASSERT_TRUE(TryStrToFloat(FloatToStr(NAN), nan));
  // NaN compares unequal even to itself, so EXPECT_EQ cannot be used here.
  EXPECT_TRUE(std::isnan(nan));
}

TEST(StrToFloat, Forms) {
  struct Case {
    const char* text;
    // Passed as the last argument; when true, a comma is accepted as the decimal separator.
    bool comma;
    bool ok;
    double value;
  };
  // Spaces on both sides are accepted here. Overflow and underflow differ: 1E400 is refused, while
  // 1E-400 reads as 0.
  const Case cases[] = {
      {"1.5", false, true, 1.5},   {" -2 ", false, true, -2},   {"+3", false, true, 3},
      {"1E-5", false, true, 1e-5}, {"1,5", false, false, 0},    {"1,5", true, true, 1.5},
      {".5", false, true, 0.5},    {"5.", false, true, 5},      {"", false, false, 0},
      {"abc", false, false, 0},    {"1.5x", false, false, 0},   {"1.2.3", false, false, 0},
      {"0x10", false, false, 0},   {"+-1", false, false, 0},    {"INF", false, true, INFINITY},
      {" -INF ", false, true, -INFINITY}, {"+inf", false, true, INFINITY}, {"INFINITY", false, false, 0},
      {"-NAN1", false, false, 0},  {"1E400", false, false, 0},  {"1E-400", false, true, 0},
      {"1.7976931348624E308", false, false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -99, so a call that reports success without storing a value is caught.
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v, c.comma), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_THROW(StrToFloat("x"), EConvertError);
  EXPECT_EQ(StrToFloatDef("x", 7), 7);
}

TEST(StrToInt, DecimalAndDollarHex) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // Hexadecimal text fills the 32 bits directly, so $FFFFFFFF is -1, whereas decimal 2147483648 is
  // out of range and refused. Leading spaces are accepted but trailing ones are not, unlike in the
  // floating-point reader.
  const Case cases[] = {
      {"42", true, 42},        {"-7", true, -7},         {"  12", true, 12},       {"$FF", true, 255},
      {"$ff", true, 255},      {"0x10", true, 16},       {"$FFFFFFFF", true, -1},  {"12 ", false, 0},
      {"", false, 0},          {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
      {"$", false, 0},         {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    int v = -99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("z", 3), 3);
  EXPECT_THROW(StrToInt("z"), EConvertError);
  EXPECT_EQ(IntToHex(0xAB, 6), "0000AB");
}

// Ties go to the even neighbour, so 1.5 and 2.5 both give 2. Trunc cuts toward zero and Floor goes
// down, which shows only below zero: -1.7 truncates to -1, -1.2 floors to -2.
TEST(Rounding, HalfToEvenTruncFloor) {
  EXPECT_EQ(Round(0.5), 0);
  EXPECT_EQ(Round(1.5), 2);
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(-2.5), -2);
  EXPECT_EQ(Round(2.6), 3);
  EXPECT_EQ(Trunc(-1.7), -1);
  EXPECT_EQ(Floor(-1.2), -2);
}
