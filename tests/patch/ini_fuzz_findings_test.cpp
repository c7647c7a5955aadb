// Long digit runs against huge written exponents: a value's decade is the
// digit count plus the exponent, however large either is.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "patch/ini_values.h"

namespace {

uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(IniFuzzFindings, HugeExponentsOutweighLongDigitRuns) {
    DecimalSeparator = ',';
    const struct {
        const char* name;
        std::string text;
        bool valid;
        uint32_t bits;
    } cases[] = {
        // 10^(100030 - 1000000): far below the smallest single, so zero.
        {"digits then 1E-1000000", "1" + std::string(100030, '0') + "E-1000000", true, 0},
        // 10^(1000000 - 100002): far beyond the largest single, so refused.
        {"fraction zeros then 1E1000000", "0," + std::string(100001, '0') + "1E1000000", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float value = 777.0f;
        EXPECT_EQ(ParseIniFloat(c.text.c_str(), &value), c.valid);
        EXPECT_EQ(Bits(value), c.valid ? c.bits : Bits(777.0f));
    }
}

}  // namespace
