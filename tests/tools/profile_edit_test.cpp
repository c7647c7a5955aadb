// The layout editor's byte-exact rewriting of Radar.ini, held against the
// simulated layer's profile reading: the line it changes must be the line the
// profile functions read, and nothing else may change.
#include "profile_edit.h"

#include <gtest/gtest.h>

#include "layout_file.h"
#include "support/plugin_env.h"

namespace {

std::string ReadThroughProfile(const std::string& content, const std::string& key) {
    test::GameFolder game(0);
    game.Write("Radar.ini", content);
    char buffer[256];
    GetPrivateProfileStringA("MAIN", key.c_str(), "<missing>", buffer, sizeof buffer, "C:\\GAME\\Radar.ini");
    return buffer;
}

struct SetCase {
    const char* name;
    std::string before;
    const char* key;
    std::string after;
};

TEST(ProfileEdit, ChangesOnlyTheValueTheProfileFunctionsRead) {
    const SetCase cases[] = {
        {"CRLF", "; c\r\n[MAIN]\r\nA=1\r\nB = 2 \r\n", "b", "; c\r\n[MAIN]\r\nA=1\r\nB = 7,5 \r\n"},
        {"LF", "[MAIN]\nA=1\nB=2\n", "B", "[MAIN]\nA=1\nB=7,5\n"},
        {"CR only", "[MAIN]\rA=1\rB=2\r", "B", "[MAIN]\rA=1\rB=7,5\r"},
        {"mixed ends, no last end", "[MAIN]\r\nA=1\nB=2", "B", "[MAIN]\r\nA=1\nB=7,5"},
        {"UTF-8 mark before a comment", "\xEF\xBB\xBF; layout\r\n[MAIN]\r\nB=2\r\n", "B",
         "\xEF\xBB\xBF; layout\r\n[MAIN]\r\nB=7,5\r\n"},
        // Windows reads no [MAIN] behind the mark: the value goes into one it reads.
        {"UTF-8 mark hiding [MAIN]", "\xEF\xBB\xBF[MAIN]\r\nB=2\r\n", "B", "\xEF\xBB\xBF[MAIN]\r\nB=2\r\n[MAIN]\r\nB=7,5\r\n"},
        {"first match wins", "[MAIN]\nB=2\nb=3\n", "B", "[MAIN]\nB=7,5\nb=3\n"},
        {"only the first [MAIN]", "[main]\nA=1\n[X]\nB=9\n[MAIN]\nB=2\n", "B", "[main]\nA=1\nB=7,5\n[X]\nB=9\n[MAIN]\nB=2\n"},
        {"a key before any section is not in [MAIN]", "B=9\n[MAIN]\nB=2\n", "B", "B=9\n[MAIN]\nB=7,5\n"},
        {"a comment is not the key", "[MAIN]\n;B=9\nB=2\n", "B", "[MAIN]\n;B=9\nB=7,5\n"},
        {"quoted value", "[MAIN]\nB=\"2\"\n", "B", "[MAIN]\nB=7,5\n"},
        {"empty value", "[MAIN]\nB=\r\nC=1\r\n", "B", "[MAIN]\nB=7,5\r\nC=1\r\n"},
        {"a key line without '='", "[MAIN]\nB\nC=1\n", "B", "[MAIN]\nB=7,5\nC=1\n"},
        {"missing key: end of [MAIN], its file's line end", "[MAIN]\nA=1\n\n[X]\nC=1\n", "B",
         "[MAIN]\nA=1\nB=7,5\n\n[X]\nC=1\n"},
        {"missing key in a file without an end at the last line", "[MAIN]\r\nA=1", "B", "[MAIN]\r\nA=1\r\nB=7,5"},
        {"no [MAIN] at all", "; only a comment\n", "B", "; only a comment\n[MAIN]\nB=7,5\n"},
        // The last line keeps its blanks; the new line comes after the whole of it.
        {"missing key after a line with trailing blanks", "[MAIN]\r\nA=1 \t \r\n\r\n[X]\r\n", "B",
         "[MAIN]\r\nA=1 \t \r\nB=7,5\r\n\r\n[X]\r\n"},
        {"missing key after a comment with trailing blanks, no last end", "[MAIN]\nA=1\n; end  ", "B",
         "[MAIN]\nA=1\n; end  \nB=7,5"},
        // One line and no line end: Windows' own, CRLF.
        {"missing key in a one-line file", "[MAIN]", "B", "[MAIN]\r\nB=7,5"},
        {"missing key in a one-line file with blanks after [MAIN]", "[MAIN]  ", "B", "[MAIN]  \r\nB=7,5"},
        {"one line of a key, no [MAIN]", "A=1", "B", "A=1\r\n[MAIN]\r\nB=7,5\r\n"},
        {"section name with blanks", "[ Main ]\nB=2\n", "B", "[ Main ]\nB=7,5\n"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = editor::SetProfileValue(c.before, "MAIN", c.key, "7,5");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(ReadThroughProfile(after, c.key), "7,5");
        // Setting what is there already gives the file back byte for byte.
        const std::string again = editor::SetProfileValue(after, "MAIN", c.key, "7,5");
        EXPECT_EQ(again, after);
    }
}

TEST(ProfileEdit, ShippedLayoutKeepsEveryOtherByte) {
    std::string shipped;
    {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen(VELDRANE_SHIPPED_RADAR_INI, "rb");
        ASSERT_NE(f, nullptr);
        for (int c; (c = std::fgetc(f)) != EOF;) shipped += static_cast<char>(c);
        std::fclose(f);
    }
    const editor::ValueSpan span = editor::FindProfileValue(shipped, "MAIN", "Radar.Main.X");
    ASSERT_TRUE(span.found && span.hasEquals);
    const std::string after = editor::SetProfileValue(shipped, "MAIN", "RADAR.MAIN.X", "12,25");
    EXPECT_EQ(after.substr(0, span.begin), shipped.substr(0, span.begin));
    EXPECT_EQ(after.substr(span.begin + 5), shipped.substr(span.end));
    EXPECT_EQ(ReadThroughProfile(after, "Radar.Main.X"), "12,25");
}

TEST(LayoutFile, RefusesWhatIsNotALayout) {
    const struct {
        const char* name;
        std::string bytes;
        const char* says;  // "" for a file it opens
    } cases[] = {
        {"a layout", "[MAIN]\r\nRadar.Main.X=40\r\n", ""},
        {"a layout with a mark and odd spelling", "\xEF\xBB\xBF[main]\rradar.main.x = 40\r", ""},
        {"empty", "", "empty"},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", "empty"},
        {"UTF-16LE", std::string("\xFF\xFE[\0M\0", 6), "UTF-16"},
        {"UTF-16BE", std::string("\xFE\xFF\0[\0M", 6), "UTF-16"},
        {"binary", std::string("[MAIN]\nRadar.Main.X=40\n\0\0\x03", 26), "binary"},
        {"10 MB", std::string(10u << 20, 'x'), "bytes"},
        {"text that names no layout key", "[MAIN]\nName=Value\n", "no Radar.ini key"},
        {"a misspelt section opens, to show its warnings", "[MIAN]\nRadar.Main.X=40\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = editor::CheckLayoutFile(c.bytes);
        if (*c.says == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_NE(message.find("Nothing was changed"), std::string::npos) << message;
        }
    }
}

}  // namespace
