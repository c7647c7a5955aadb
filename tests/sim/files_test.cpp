// The Windows file and profile functions the plug-in relies on, over a real folder.
#include <gtest/gtest.h>

#include <string>

#include "support/plugin_env.h"

namespace {

std::string Profile(const char* section, const char* key, const char* fallback, const char* file,
                    DWORD size = 2048, DWORD* returned = nullptr) {
    std::string buffer(size + 1, '#');
    const DWORD count = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, file);
    if (returned) *returned = count;
    return buffer.c_str();
}

TEST(ProfileStrings, ReadLikeWindows) {
    test::GameFolder game;
    game.Write("Veldrane/Test.ini",
               "; a comment line\r\n"
               "key=outside any section\r\n"
               "[Other]\r\n"
               "Alpha=other section\r\n"
               "[main]\r\n"
               "  Alpha  =   spaced value   \r\n"
               "Quoted=\"  in quotes  \"\r\n"
               "Single='x'\r\n"
               "Half=\"open\r\n"
               "Inline=5 ; not a comment\r\n"
               ";Hidden=1\r\n"
               "Twice=first\r\n"
               "twice=second\r\n"
               "Empty=\r\n"
               "[MAIN]\r\n"
               "Late=a second MAIN section is not read\r\n");
    const char* file = "C:\\GAME\\Veldrane\\Test.ini";
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"alpha", "spaced value"},         {"ALPHA", "spaced value"},   {"Quoted", "  in quotes  "},
        {"Single", "x"},                   {"Half", "\"open"},          {"Inline", "5 ; not a comment"},
        {"Hidden", "fallback"},            {";Hidden", "fallback"},     {"Twice", "first"},
        {"Empty", ""},                     {"Late", "fallback"},        {"Missing", "fallback"},
        {"key", "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Profile("MAIN", c.key, "fallback", file), c.expected);
    }
    EXPECT_EQ(Profile("Nowhere", "Alpha", "fallback  ", file), "fallback") << "trailing blanks of the default go";
    EXPECT_EQ(Profile("MAIN", "Alpha", "fallback", "C:\\GAME\\Veldrane\\Missing.ini"), "fallback");
    // A name without a folder is looked for in the Windows directory, not the current one.
    EXPECT_EQ(Profile("MAIN", "Alpha", "fallback", "Test.ini"), "fallback");
}

TEST(ProfileStrings, TruncateToTheBufferWithTheDocumentedCount) {
    test::GameFolder game;
    game.Write("a.ini", "[MAIN]\nLong=0123456789\n");
    DWORD count = 0;
    EXPECT_EQ(Profile("MAIN", "Long", "", "C:\\GAME\\a.ini", 5, &count), "0123");
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Profile("MAIN", "Long", "", "C:\\GAME\\a.ini", 11, &count), "0123456789");
    EXPECT_EQ(count, 10u);
}

TEST(Paths, FullPathsFollowTheCurrentDirectory) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Veldrane\\Main.ini", "C:\\GAME\\Veldrane\\Main.ini"},
        {"Veldrane/Main.ini", "C:\\GAME\\Veldrane\\Main.ini"},
        {".\\a\\..\\b.ini", "C:\\GAME\\b.ini"},
        {"D:\\x.ini", "D:\\x.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[MAX_PATH];
        const DWORD length = GetFullPathNameA(c.name, MAX_PATH, buffer, nullptr);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(length, std::string(c.expected).size());
    }
    char tiny[4];
    EXPECT_EQ(GetFullPathNameA("Veldrane\\Main.ini", sizeof tiny, tiny, nullptr), 26u) << "size needed, with the NUL";
}

TEST(Files, NamesMatchWithoutRegardToCaseAndDirectoriesAreNotFiles) {
    test::GameFolder game(0);
    game.Write("GTA_SA.EXE", "x");
    game.MakeDirectory("Folder");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("gta_sa.exe", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(FindClose(search));
    search = FindFirstFileA("folder", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(search);
    EXPECT_EQ(CreateFileA("folder", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA("missing.exe", &found), INVALID_HANDLE_VALUE);
}

TEST(Files, ShareModesAreHonoured) {
    test::GameFolder game(test::CompactExecutableSize);
    HANDLE first = CreateFileA("gta_sa.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(first, nullptr), test::CompactExecutableSize);
    // A reader that allows no sharing conflicts with the open reader.
    EXPECT_EQ(CreateFileA("gta_sa.exe", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileA("gta_sa.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(CloseHandle(second)) << "a handle closes once";

    sim::HoldFileWithoutSharing("gta_sa.exe");
    EXPECT_EQ(CreateFileA("gta_sa.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

}  // namespace
