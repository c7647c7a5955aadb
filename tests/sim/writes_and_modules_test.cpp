// Creating and writing a file, and asking which module holds an address, as
// the plug-in's log does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/plugin_env.h"

namespace {

std::string Content(const test::GameFolder& game, const std::string& relativePath) {
    std::ifstream in(game.path() + "/" + relativePath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(FileWrites, CreateAlwaysEmptiesOrCreatesAndWritesAppendInOrder) {
    const struct {
        const char* name;
        const char* path;
        bool existing, held, opens;
        const char* file;  // where the text lands, relative to the game folder
    } cases[] = {
        {"new file", "Veldrane\\New.log", false, false, true, "Veldrane/New.log"},
        {"an old file is emptied, its name matched without regard to case", "veldrane\\OLD.LOG", true, false, true,
         "Veldrane/Old.log"},
        {"a file held without sharing", "Veldrane\\Old.log", true, true, false, "Veldrane/Old.log"},
        {"a missing folder", "Nowhere\\New.log", false, false, false, ""},
        {"a folder of that name", "Veldrane", false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::GameFolder game;
        if (c.existing) game.Write("Veldrane/Old.log", "old text that is longer\r\n");
        if (c.held) sim::HoldFileWithoutSharing("Veldrane\\Old.log");
        HANDLE file = CreateFileA(c.path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        if (!c.opens) {
            if (c.existing) EXPECT_EQ(Content(game, c.file), "old text that is longer\r\n") << "a refused open emptied it";
            continue;
        }
        DWORD written = 7;
        EXPECT_TRUE(WriteFile(file, "one\r\n", 5, &written, nullptr));
        EXPECT_EQ(written, 5u);
        EXPECT_TRUE(WriteFile(file, "two\r\n", 5, &written, nullptr));
        // Others may read it meanwhile; nobody else may write it.
        EXPECT_NE(CreateFileA(c.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(CreateFileA(c.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(Content(game, c.file), "one\r\ntwo\r\n");
        EXPECT_TRUE(CloseHandle(file));
        EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr)) << "a closed handle was written";
        EXPECT_EQ(written, 0u);
    }
}

TEST(FileWrites, AFileOpenedForReadingIsNotWritten) {
    test::GameFolder game;
    game.Write("Veldrane/Main.ini", "[MAIN]\r\n");
    HANDLE file = CreateFileA("Veldrane\\Main.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Content(game, "Veldrane/Main.ini"), "[MAIN]\r\n");
}

TEST(Modules, AnAddressIsNamedByTheModuleThatHoldsIt) {
    sim::MapHostImage();
    sim::RegisterModule("C:\\GAME\\Other.asi", 0x20000000, 0x3000);
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    const struct {
        uint32_t address;
        const char* name;  // "" for no module
    } cases[] = {
        {0x58AA2A, "C:\\GAME\\gta_sa.exe"}, {0x400000, "C:\\GAME\\gta_sa.exe"}, {0x20000000, "C:\\GAME\\Other.asi"},
        {0x20002FFF, "C:\\GAME\\Other.asi"}, {0x20003000, ""},                  {0x1000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        HMODULE module = reinterpret_cast<HMODULE>(1);
        const BOOL found = GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(c.address)), &module);
        ASSERT_EQ(found != FALSE, *c.name != '\0');
        if (!found) {
            EXPECT_EQ(module, nullptr);
            continue;
        }
        char name[MAX_PATH] = {};
        EXPECT_EQ(GetModuleFileNameA(module, name, MAX_PATH), std::string(c.name).size());
        EXPECT_STREQ(name, c.name);
    }
    char small[8];
    HMODULE host = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(0x58AA2A), &host));
    EXPECT_EQ(GetModuleFileNameA(host, small, sizeof small), sizeof small) << "a cut name reports the buffer size";
    EXPECT_STREQ(small, "C:\\GAME");
    sim::SetHostExecutableName("gta-sa.exe");
    char running[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(nullptr, running, MAX_PATH), 18u);
    EXPECT_STREQ(running, "C:\\GAME\\gta-sa.exe");
}

}  // namespace
