// veldrane-txd's rules, run in the test process: what build refuses and what it
// writes (the partial-dictionary guard, --base, the output's name, a link at the
// output), and the reasons it gives. The command line itself is txd_cli_test.sh's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png.h"
#include "texture_names.h"
#include "txd.h"
#include "txd_commands.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// What a run printed, and its exit status.
struct Ran {
    int status;
    std::string out, err;
};

// A folder of its own for each case, removed after it.
class TxdCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veldrane-txd-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string At(const std::string& name) const { return root_ + "/" + name; }

    // A PNG of one colour, `side` pixels square, at `name` under the folder.
    void Png(const std::string& name, uint8_t shade, int side = 8) const {
        fs::create_directories(fs::path(At(name)).parent_path());
        const std::vector<uint8_t> rgba(size_t{4} * side * side, shade);
        std::string error;
        ASSERT_TRUE(txd::SavePngRgba(At(name), side, side, rgba.data(), error)) << error;
    }

    // `dir`/NAME.png for every texture Veldrane looks up in dictionary `file`.
    void Pictures(const std::string& dir, const std::string& file, uint8_t shade) const {
        for (const artgen::DictionaryNames& d : artgen::kDictionaries)
            if (d.file == file)
                for (std::string_view name : d.names) Png(dir + "/" + std::string(name) + ".png", shade);
    }

    Ran Run(std::vector<std::string> args) const {
        args.insert(args.begin(), "veldrane-txd");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Ran ran{txdtool::Run(args, {out, err}), Text(out), Text(err)};
        std::fclose(out);
        std::fclose(err);
        return ran;
    }

private:
    static std::string Text(std::FILE* file) {
        std::string text;
        std::rewind(file);
        for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
        return text;
    }
    std::string root_;
};

// The names of a dictionary as build wrote it.
std::vector<std::string> Names(const std::string& path) {
    txd::Dictionary d;
    std::string error;
    EXPECT_TRUE(txd::ReadFile(path, d, error)) << error;
    std::vector<std::string> names;
    for (const txd::Texture& t : d.textures) names.push_back(t.name);
    return names;
}

// A dictionary named like one of Veldrane's must hold what Veldrane looks up in
// it: from the folder, from the old dictionary (--base, or the OUT.txd --force
// replaces), or by choice (--partial). The name counts as Windows reads it.
TEST_F(TxdCommand, BuildKeepsADictionaryWholeUnlessToldOtherwise) {
    const struct {
        const char* what;
        std::vector<std::string> args;  // after "build"; "ROOT/" stands for the case's folder
        int status;
        std::string said;               // a fragment of what is printed (stderr, else stdout)
        std::string written;            // the file that must exist after, "" for none
    } cases[] = {
        {"one icon for weapon.txd", {"one", "weapon.txd"}, 1,
         "'ROOT/weapon.txd' would lack 43 textures Veldrane looks up: gun_dildo1, gun_dildo2", ""},
        {"the same name in capitals", {"one", "WEAPON.TXD"}, 1, "would lack 43 textures", ""},
        {"a name ending in a dot, which Windows drops", {"one", "weapon.txd."}, 1,
         "'ROOT/weapon.txd.': the name ends in a dot or a blank, which Windows drops from file names", ""},
        {"a name ending in a blank", {"--partial", "one", "weapon.txd "}, 1, "ends in a dot or a blank", ""},
        {"a device name", {"--partial", "one", "con.txd"}, 1, "a Windows device name", ""},
        {"one icon with --partial", {"--partial", "one", "weapon.txd"}, 0,
         "note: 'ROOT/weapon.txd' would lack 43 textures", "weapon.txd"},
        {"one icon over the whole weapon.txd, with --base", {"--base", "old/weapon.txd", "one", "weapon.txd"}, 0,
         "44 textures", "weapon.txd"},
        {"one icon over the whole weapon.txd it replaces", {"--force", "one", "old/weapon.txd"}, 0, "44 textures",
         "old/weapon.txd"},
        {"--base given health.txd for weapon.txd", {"--base", "old/health.txd", "one", "weapon.txd"}, 1,
         "'ROOT/old/health.txd', given with --base, is not a weapon dictionary: it holds none of the textures "
         "Veldrane looks up in weapon.txd",
         ""},
        {"the same with --partial", {"--partial", "--base", "old/health.txd", "one", "weapon.txd"}, 1,
         "is not a weapon dictionary", ""},
        {"--base given a dictionary that lacks some", {"--base", "old/part.txd", "one", "weapon.txd"}, 1,
         "would lack 42 textures Veldrane looks up: gun_dildo1, gun_dildo2, gun_vibe1, gun_vibe2, flowera, gun_cane, "
         "brassknuckle, golfclub, nitestick, knifecur, bat, shovel, poolcue, katana, chnsaw, grenade, teargas, molotov, "
         "colt45, silenced, desert_eagle, chromegun, sawnoff, shotgspa, micro_uzi, mp5lng, ak47, tec9, cuntgun, sniper, "
         "rocketla, heatseek, flame, minigun, satchel, detonator, spraycan, fire_ex, camera, goggles, gun_para, dummy; "
         "'ROOT/old/part.txd', given with --base, lacks them too",
         ""},
        {"--base given twice", {"--base", "old/weapon.txd", "--base", "old/health.txd", "one", "weapon.txd"}, 2,
         "--base given twice", ""},
        {"a name that is not one of Veldrane's", {"one", "mine.txd"}, 0, "1 texture", "mine.txd"},
    };
    Png("one/m4.png", 200);
    Pictures("old/weapon", "weapon.txd", 50);
    Pictures("old/health", "health.txd", 60);
    Png("old/part/m4.png", 20);
    Png("old/part/unarmed.png", 20);
    ASSERT_EQ(Run({"build", At("old/weapon"), At("old/weapon.txd")}).status, 0);
    ASSERT_EQ(Run({"build", At("old/health"), At("old/health.txd")}).status, 0);
    ASSERT_EQ(Run({"build", "--partial", At("old/part"), At("old/part.txd")}).status, 0);
    const std::string wholeWeapon = ReadFile(At("old/weapon.txd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"build"};
        for (const std::string& a : c.args) args.push_back(a.find('.') != std::string::npos || a == "one" ? At(a) : a);
        const Ran ran = Run(args);
        std::string said = c.said;
        for (size_t at; (at = said.find("ROOT/")) != std::string::npos;) said.replace(at, 5, At(""));
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_NE((ran.err + ran.out).find(said), std::string::npos) << "the modder is told: " << ran.err << ran.out;
        for (const char* name : {"weapon.txd", "WEAPON.TXD", "weapon.txd.", "weapon.txd ", "con.txd", "mine.txd"}) {
            EXPECT_EQ(fs::exists(At(name)), c.written == name) << name << (c.written == name ? " not written" : " written");
        }
        if (c.written.find("weapon.txd") != std::string::npos && c.status == 0 && c.args[0] != "--partial") {
            EXPECT_EQ(Names(At(c.written)).size(), 44u) << "the icons not in the folder were not taken";
        }
        fs::remove(At("weapon.txd"));
        fs::remove(At("mine.txd"));
        std::ofstream(At("old/weapon.txd"), std::ios::binary) << wholeWeapon;
    }
}

// --force replaces a link at OUT.txd by the new dictionary; what the link points
// to is never written. Without --force even a link to nothing is in the way.
TEST_F(TxdCommand, BuildReplacesALinkAtItsOutputNeverWritingThroughIt) {
    Png("dir/mine.png", 90);
    std::ofstream(At("precious.txd"), std::ios::binary) << "the modder's own file";
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "with --force" : "without --force");
        fs::remove(At("out.txd"));
        fs::create_symlink(At("precious.txd"), At("out.txd"));
        fs::remove(At("dangling.txd"));
        fs::create_symlink(At("nowhere.txd"), At("dangling.txd"));
        for (const char* out : {"out.txd", "dangling.txd"}) {
            SCOPED_TRACE(out);
            std::vector<std::string> args = {"build"};
            if (force) args.push_back("--force");
            args.push_back(At("dir"));
            args.push_back(At(out));
            const Ran ran = Run(args);
            EXPECT_EQ(ran.status, force ? 0 : 1) << ran.err;
            if (!force) EXPECT_NE(ran.err.find("already exists; add --force"), std::string::npos) << ran.err;
            EXPECT_EQ(fs::is_symlink(At(out)), !force) << "the link at the output";
            if (force) EXPECT_EQ(Names(At(out)), std::vector<std::string>{"mine"});
        }
        EXPECT_EQ(ReadFile(At("precious.txd")), "the modder's own file") << "the link's target was written";
        EXPECT_FALSE(fs::exists(At("nowhere.txd"))) << "a file was made through a link to nothing";
    }
}

// A damaged picture is named with what is wrong with it.
TEST_F(TxdCommand, BuildNamesWhatIsWrongWithADamagedPicture) {
    Png("whole/m4.png", 120, 64);
    const std::string whole = ReadFile(At("whole/m4.png"));
    const struct {
        const char* what;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"cut half way", whole.substr(0, whole.size() / 2), "is cut short"},
        {"cut before its end chunk", whole.substr(0, whole.size() - 12), "is cut short"},
        {"the signature only", whole.substr(0, 8), "is cut short"},
        {"not a PNG", "GIF89a", "is not a PNG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(At("dir"));
        fs::create_directories(At("dir"));
        std::ofstream(At("dir/m4.png"), std::ios::binary) << c.bytes;
        const Ran ran = Run({"build", "--partial", At("dir"), At("weapon.txd")});
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.err.find("'" + At("dir/m4.png") + "'"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(c.said), std::string::npos) << "the modder is told: " << ran.err;
        EXPECT_EQ(ran.err.find("()"), std::string::npos) << "the modder is told: " << ran.err;
        EXPECT_FALSE(fs::exists(At("weapon.txd")));
    }
}

}  // namespace
