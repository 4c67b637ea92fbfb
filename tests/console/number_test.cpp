/*
 * Checks ConvertNumber against two tables: texts it must read, with their values, and texts it
 * must refuse without touching the caller's variable.
 */
#include <gtest/gtest.h>

#include "console/number.h"

namespace {

// Hexadecimal may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal stops at 2147483647.
TEST(ConvertNumber, AcceptedForms) {
    struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"5000", 5000},
        {"+5000", 5000},
        {"-5000", -5000},
        {"   42", 42},
        {"$1388", 5000},
        {"$ff", 255},
        {"$FF", 255},
        {"-$10", -16},
        {"+$a", 10},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},
        {"$00000000000001", 1},
    };
    for (const auto& c : cases) {
        // No row expects 12345, so a call that returns true without storing anything still fails.
        std::int32_t v = 12345;
        EXPECT_TRUE(ConvertNumber(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

// Spaces may lead but not trail, and a sign comes once, before any $.
TEST(ConvertNumber, RefusedForms) {
    const char* cases[] = {
        "",     " ",   "abc", "5k",         "12.5", "99999999999", "2147483648", "-2147483649",
        "+",    "-",   "$",   "-$",         "$g",   "5000 ",       "50 00",      "\t5",
        "0x10", "++5", "+-5", "$100000000", "1e3",
    };
    for (const char* text : cases) {
        std::int32_t v = 777;
        EXPECT_FALSE(ConvertNumber(text, v)) << '"' << text << '"';
        EXPECT_EQ(v, 777) << "a refused text leaves the value alone: " << text;
    }
}

} // namespace
