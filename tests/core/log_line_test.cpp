// How the log writes numbers and outside text.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/log.h"

namespace {

std::string Written(void (*compose)(LogLine&)) {
    LogEnabled = 1;
    LogLength = 0;
    LogLine line;
    compose(line);
    line.End();
    return std::string(LogBuffer, LogLength);
}

TEST(LogLine, NumbersAndOutsideTextAreWrittenPlainly) {
    const struct {
        const char* name;
        void (*compose)(LogLine&);
        const char* expected;
    } cases[] = {
        {"a float with a comma", [](LogLine& l) { l.Float(40.6f); }, "40,6\r\n"},
        {"a whole float", [](LogLine& l) { l.Float(-500.0f); }, "-500\r\n"},
        {"four decimals at most", [](LogLine& l) { l.Float(0.123456f); }, "0,1235\r\n"},
        {"a huge float", [](LogLine& l) { l.Float(3.0e38f); }, "3E38\r\n"},
        {"infinity", [](LogLine& l) { l.Float(std::numeric_limits<float>::infinity()); }, "infinity\r\n"},
        {"decimal", [](LogLine& l) { l.Decimal(INT64_MIN); }, "-9223372036854775808\r\n"},
        {"hex", [](LogLine& l) { l.Hex(0x58AA2A, 6); }, "58AA2A\r\n"},
        {"control characters, quotes and high bytes escaped",
         [](LogLine& l) { l.Raw("a\x01\"\\\xff" "b\r\n"); }, "\"a\\x01\\x22\\x5C\\xFFb\\x0D\\x0A\"\r\n"},
        {"outside text cut short", [](LogLine& l) { l.Raw(std::string(100, 'x').c_str()); },
         "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"...\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.compose), c.expected);
    }
}

TEST(LogLine, ALineNeverOverrunsItsBufferOrTheLogs) {
    const std::string line = Written([](LogLine& l) {
        for (int i = 0; i < 100; ++i) l.Text("0123456789");
    });
    EXPECT_EQ(line.size(), LogLineSize);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    // A full buffer drops whole lines; a log switched off keeps none.
    LogLength = LogBufferSize - 3;
    LogLine().Text("abc").End();
    EXPECT_EQ(LogLength, LogBufferSize - 3);
    LogLength = 0;
    LogEnabled = 0;
    LogLine().Text("abc").End();
    EXPECT_EQ(LogLength, 0u);
}

}  // namespace
