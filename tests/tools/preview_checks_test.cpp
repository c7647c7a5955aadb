// The preview's layout warnings, from the plug-in's own reading of Radar.ini,
// and the game's ring plane and altimeter as the preview draws them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host_radar.h"
#include "patch/ini_values.h"
#include "patch/radar_layout.h"
#include "preview_checks.h"
#include "session.h"
#include "sim/host.h"
#include "support/plugin_env.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string ShippedRadarIni() { return ReadFile(VELDRANE_SOURCE_DATA "/Radar.ini"); }

// The shipped file with `key`'s line given `value` ("" drops the line).
std::string WithValue(std::string text, const std::string& key, const std::string& value) {
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at, value.empty() ? "" : key + "=" + value + "\r\n");
    return text;
}

std::string Utf16(const std::string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        bytes += bigEndian ? '\0' : c;
        bytes += bigEndian ? c : '\0';
    }
    return bytes;
}

std::string Joined(const std::vector<preview::LayoutWarning>& warnings) {
    std::string all;
    for (const auto& w : warnings) all += "[" + w.key + "] " + w.text + "\n";
    return all;
}

TEST(LayoutWarnings, HostileFilesGiveWhatThePluginMakesOfThem) {
    const std::string shipped = ShippedRadarIni();
    enum Form { Text, Folder, Fifo };
    const struct {
        const char* what;
        Form form;
        std::string content;
        std::vector<std::string> expected;  // one text fragment per warning, in order
        std::vector<std::string> keys;      // the key each warning names
    } cases[] = {
        {"the shipped file", Text, shipped, {}, {}},
        {"Radar.ini is a folder", Folder, "", {"Radar.ini is a folder"}, {""}},
        {"Radar.ini is a FIFO", Fifo, "", {"Radar.ini is not a file Windows reads"}, {""}},
        {"UTF-16LE, as Notepad's \"Unicode\"", Text, Utf16(shipped, false), {}, {}},
        {"UTF-16BE", Text, Utf16(shipped, true), {"UTF-16BE"}, {""}},
        {"CR-only line ends", Text, [&] {
             std::string cr;
             for (char c : shipped) if (c != '\n') cr += c;
             return cr;
         }(), {}, {}},
        {"a UTF-8 mark before the first comment line", Text, "\xEF\xBB\xBF" + shipped, {}, {}},
        {"a UTF-8 mark hiding [MAIN] on line 1", Text,
         "\xEF\xBB\xBF" + shipped.substr(shipped.find("[MAIN]")), {"a UTF-8 mark"}, {""}},
        // Cut to 2047 characters, the value still reads as 40: used, no warning.
        {"a value longer than 2047 characters", Text,
         WithValue(shipped, "Radar.Main.X", "40," + std::string(3000, '0')), {}, {}},
        {"a position moved out of range", Text,
         WithValue(WithValue(shipped, "Radar.Move.X", "3e38"), "Radar.Main.X", "3e38"),
         {"Radar.Main.X=3e38 moved by Radar.Move.X=3e38 is beyond"}, {"Radar.Main.X"}},
        {"a height moved out of range", Text,
         WithValue(WithValue(shipped, "Radar.Move.Y", "-3e38"), "Radar.ZPosBar.Bar.Y", "-3e38"),
         {"Radar.ZPosBar.Bar.Y=-3e38 moved by Radar.Move.Y=-3e38 is beyond"}, {"Radar.ZPosBar.Bar.Y"}},
        {"a misspelt section", Text, [&] {
             std::string text = shipped;
             text.replace(text.find("[MAIN]"), 6, "[MIAN]");
             return text;
         }(), {"has no [MAIN] section (it has [MIAN])"}, {""}},
        {"a comment after a value", Text, WithValue(shipped, "Radar.Main.Y", "104,0 ; the top"),
         {"Radar.Main.Y=104,0 ; the top is not a number Veldrane reads (such as 40,6 or 40.6), so it does not use it; "
          "a comment after a value is part of the value"},
         {"Radar.Main.Y"}},
        {"a missing key", Text, WithValue(shipped, "Radar.RingPlane.Y", ""),
         {"Radar.ini has no Radar.RingPlane.Y, so the game's own value stays"}, {"Radar.RingPlane.Y"}},
        {"a missing Radar.Move key", Text, WithValue(shipped, "Radar.Move.Y", ""),
         {"has no Radar.Move.Y, so nothing is moved"}, {"Radar.Move.Y"}},
        {"bad numbers and an unknown key", Text,
         WithValue(WithValue(WithValue(shipped, "Radar.RingPlane.Color.Red", "300"), "Radar.ZPosBar.Bar.Color.Blue",
                             "1.5"),
                   "Radar.Main.X-scale", "94,0\r\nRadar.Mian.Y=1"),
         {"reads no key 'Radar.Mian.Y'", "Radar.RingPlane.Color.Red=300 is outside 0 to 255",
          "Radar.ZPosBar.Bar.Color.Blue=1.5 is not a whole number"},
         {"Radar.Mian.Y", "Radar.RingPlane.Color.Red", "Radar.ZPosBar.Bar.Color.Blue"}},
        {"a key given twice", Text, WithValue(shipped, "Radar.Main.Y", "104,0\r\nradar.main.y=1"),
         {"Radar.Main.Y is given again; only line"}, {"Radar.Main.Y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameFolder data;
        const std::string path = data.path() + "/Radar.ini";
        if (c.form == Folder) ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        if (c.form == Fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        if (c.form == Text) data.Write("Radar.ini", c.content);
        const auto warnings = preview::LayoutWarningsByKey(data.path());
        ASSERT_EQ(warnings.size(), c.expected.size()) << Joined(warnings);
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].text.find(c.expected[i]), std::string::npos) << Joined(warnings);
            EXPECT_EQ(warnings[i].key, c.keys[i]) << Joined(warnings);
            // The editor page attaches a warning to its element by the key in the text.
            EXPECT_NE(warnings[i].text.find(warnings[i].key), std::string::npos) << warnings[i].text;
        }
    }
}

// An empty black ring value takes the built-in one, and says so.
TEST(LayoutWarnings, AnEmptyValueNamesWhatIsUsedInstead) {
    test::GameFolder data;
    data.Write("Radar.ini", "; layout\r\n[MAIN]\r\nRadar.MainBlackRing.X=\r\nRadar.Main.X=  \r\n");
    const std::string all = Joined(preview::LayoutWarningsByKey(data.path()));
    EXPECT_NE(all.find("Radar.MainBlackRing.X is empty, so Veldrane uses its built-in value"), std::string::npos) << all;
    EXPECT_NE(all.find("Radar.Main.X is empty, so the game's own value stays"), std::string::npos) << all;
}

// An editor that saves with a UTF-8 mark must not hide [MAIN]: the shipped
// files begin with a comment line, so every key reads the same with the mark.
TEST(ShippedIniFiles, AUtf8MarkAddedByAnEditorHidesNoKey) {
    for (const char* name : {"Main.ini", "Radar.ini"}) {
        SCOPED_TRACE(name);
        const std::string text = ReadFile(std::string(VELDRANE_SOURCE_DATA "/") + name);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], ';');
        test::GameFolder game;
        game.Write("plain.ini", text);
        game.Write("marked.ini", "\xEF\xBB\xBF" + text);
        std::vector<sim::ProfileLine> lines;
        ASSERT_TRUE(sim::ReadProfileLines("C:\\GAME\\plain.ini", &lines));
        int keys = 0;
        for (const sim::ProfileLine& line : lines) {
            if (line.kind != sim::ProfileLine::Entry || line.text[0] == ';') continue;
            char plain[256], marked[256];
            GetPrivateProfileStringA("MAIN", line.name.c_str(), "\x01", plain, sizeof plain, "C:\\GAME\\plain.ini");
            GetPrivateProfileStringA("MAIN", line.name.c_str(), "\x01", marked, sizeof marked, "C:\\GAME\\marked.ini");
            EXPECT_STRNE(plain, "\x01") << line.name;
            EXPECT_STREQ(marked, plain) << line.name;
            ++keys;
        }
        EXPECT_GT(keys, 0);
    }
}

// The output folder across runs: the preview replaces or removes only files it
// wrote and that are still as it wrote them; whatever the player made, changed,
// linked or named in the record stays, and is named.
TEST(OutputFolder, ReplacesAndRemovesOnlyWhatThePreviewWroteUnchanged) {
    namespace fs = std::filesystem;
    struct Folder {
        test::GameFolder game;  // a fresh temporary folder, removed after the case
        std::string out = game.path() + "/out";
        std::string At(const std::string& name) const { return out + "/" + name; }
        void Put(const std::string& name, const std::string& text) const { std::ofstream(At(name), std::ios::binary) << text; }
        std::string Text(const std::string& name) const { return ReadFile(At(name)); }
        // A run as the preview makes it: the claim, then each file written and noted.
        void Run(int frames) const {
            int removed = 0;
            std::vector<std::string> kept;
            ASSERT_EQ(preview::ClaimOutputFolder(out, frames, false, removed, kept), "");
            for (int n = 1; n <= frames; ++n) Wrote("frame-00" + std::to_string(n) + ".png");
            Wrote(preview::kContactSheetName);
        }
        void Wrote(const std::string& name) const {
            Put(name, "picture " + name + " by the preview");
            ASSERT_EQ(preview::RecordWritten(out, name), "");
        }
    };
    const struct {
        const char* what;
        std::function<void(const Folder&)> before;  // after a run of three frames
        int frames;
        bool force;
        std::string refusal;                // "" when the claim goes ahead
        int removed;
        std::vector<std::string> kept;
        std::vector<std::string> stay;     // files that keep the text they had
        std::vector<std::string> gone;
    } cases[] = {
        {"a shorter run", [](const Folder&) {}, 1, false, "", 2, {}, {}, {"frame-002.png", "frame-003.png"}},
        {"a frame painted over", [](const Folder& f) { f.Put("frame-003.png", "the player's own"); }, 1, false, "",
         1, {"frame-003.png"}, {"frame-003.png"}, {"frame-002.png"}},
        {"a frame of the same size with other bytes",
         [](const Folder& f) { f.Put("frame-002.png", "PICTURE frame-002.png BY THE PREVIEW"); }, 1, false, "", 1,
         {"frame-002.png"}, {"frame-002.png"}, {"frame-003.png"}},
        {"a frame this run writes, changed", [](const Folder& f) { f.Put("frame-001.png", "the player's own"); }, 3,
         false, "frame-001.png' was not written by veldrane-preview or changed since it wrote it; add --force to replace it", 0,
         {}, {"frame-001.png", "frame-002.png", preview::kRecordName}, {}},
        {"the same, with --force", [](const Folder& f) { f.Put("frame-001.png", "the player's own"); }, 3, true, "",
         0, {}, {}, {}},
        {"a picture of the player's named in the record by hand",
         [](const Folder& f) {
             f.Put("frame-007.png", "the player's own");
             f.Put("frame-008.png", "the player's own too");
             std::ofstream(f.At(preview::kRecordName), std::ios::app | std::ios::binary)
                 << "frame-007.png\nframe-008.png 20 0123456789abcdef\n";
         },
         1, false, "", 2, {"frame-007.png", "frame-008.png"}, {"frame-007.png", "frame-008.png"},
         {"frame-002.png", "frame-003.png"}},
        {"a record of names alone, as an older preview wrote it",
         [](const Folder& f) {
             f.Put(preview::kRecordName, "# old\nframe-001.png\nframe-002.png\nframe-003.png\ncontact-sheet.png\n");
         },
         1, false, "frame-001.png' and 1 more were not written by veldrane-preview or changed", 0, {},
         {"frame-001.png", "frame-002.png", "frame-003.png"}, {}},
        {"the same, a shorter run with --force",
         [](const Folder& f) {
             f.Put(preview::kRecordName, "# old\nframe-001.png\nframe-002.png\nframe-003.png\ncontact-sheet.png\n");
         },
         1, true, "", 0, {"frame-002.png", "frame-003.png"}, {"frame-002.png", "frame-003.png"}, {}},
        {"a frame the player made a link", [](const Folder& f) {
             fs::remove(f.At("frame-003.png"));
             fs::create_symlink(f.game.path() + "/outside.png", f.At("frame-003.png"));
         }, 1, false, "", 1, {"frame-003.png"}, {}, {"frame-002.png"}},
        {"a folder in a frame's place", [](const Folder& f) {
             fs::remove(f.At("frame-001.png"));
             fs::create_directory(f.At("frame-001.png"));
         }, 1, true, "frame-001.png' is a folder", 0, {}, {"frame-002.png", preview::kRecordName}, {}},
        {"a record that is a link to another file", [](const Folder& f) {
             fs::rename(f.At(preview::kRecordName), f.game.path() + "/outside.png");
             fs::create_symlink(f.game.path() + "/outside.png", f.At(preview::kRecordName));
         }, 1, true, "", 0, {}, {"frame-002.png", "frame-003.png"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        ASSERT_EQ(preview::PrepareOutputFolder(f.out), "");
        f.Run(3);
        std::ofstream(f.game.path() + "/outside.png", std::ios::binary) << "precious";
        c.before(f);
        const std::string outside = ReadFile(f.game.path() + "/outside.png");
        std::map<std::string, std::string> before;
        for (const std::string& name : c.stay) before[name] = f.Text(name);
        int removed = -1;
        std::vector<std::string> kept;
        const std::string error = preview::ClaimOutputFolder(f.out, c.frames, c.force, removed, kept);
        if (c.refusal.empty()) {
            EXPECT_EQ(error, "") << "the run was refused";
        } else {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << "the player is told: " << error;
        }
        EXPECT_EQ(removed, c.removed) << "frames removed";
        EXPECT_EQ(kept, c.kept) << "the frames said to be kept as the player's";
        for (const std::string& name : c.stay) EXPECT_EQ(f.Text(name), before[name]) << name << " was replaced or removed";
        for (const std::string& name : c.gone) EXPECT_FALSE(fs::exists(f.At(name))) << name << " of the run before stayed";
        EXPECT_EQ(ReadFile(f.game.path() + "/outside.png"), outside) << "a link's target was written";
        if (error.empty()) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.At(preview::kRecordName))))
                << "the record is not a file of its own";
        }
    }
}

// A run stopped before it wrote a frame leaves the frame it was to replace
// known, and names alone for what it had not written yet.
TEST(OutputFolder, TheRecordKnowsEachFileOnlyOnceItIsWritten) {
    namespace fs = std::filesystem;
    test::GameFolder game;
    const std::string out = game.path() + "/out";
    ASSERT_EQ(preview::PrepareOutputFolder(out), "");
    int removed = 0;
    std::vector<std::string> kept;
    ASSERT_EQ(preview::ClaimOutputFolder(out, 2, false, removed, kept), "");
    std::ofstream(out + "/frame-001.png", std::ios::binary) << "first";
    ASSERT_EQ(preview::RecordWritten(out, "frame-001.png"), "");
    // The run stops here; a file of the player's appears under the next name.
    std::ofstream(out + "/frame-002.png", std::ios::binary) << "the player's own";
    const std::string record = ReadFile(out + "/" + preview::kRecordName);
    EXPECT_NE(record.find("\nframe-001.png 5 "), std::string::npos) << record;
    EXPECT_NE(record.find("\nframe-002.png\n"), std::string::npos) << record;
    EXPECT_NE(preview::ClaimOutputFolder(out, 2, false, removed, kept).find("frame-002.png' was not written"),
              std::string::npos)
        << "a file the run never wrote was taken for the preview's";
    ASSERT_EQ(preview::ClaimOutputFolder(out, 1, false, removed, kept), "");
    EXPECT_EQ(ReadFile(out + "/frame-002.png"), "the player's own");
    EXPECT_EQ(kept, std::vector<std::string>{"frame-002.png"});
}

// A script saved by Notepad as UTF-8 starts with a mark; its first command
// reads as written, with or without it, whatever the line ends.
TEST(ScriptFile, AUtf8MarkIsNoPartOfTheFirstCommand) {
    for (const std::string& script : {std::string("wait 100\nframe one\n"), std::string("wait 100\r\nframe one\r\n")}) {
        SCOPED_TRACE(script);
        test::GameFolder game;
        game.Write("script.txt", "\xEF\xBB\xBF" + script);
        std::string text;
        ASSERT_EQ(preview::ReadScript(game.path() + "/script.txt", text), "");
        EXPECT_EQ(text, script);
        const session::ScriptCheck check = session::CheckScript(text);
        EXPECT_EQ(check.error, "") << "the player is told the script is wrong";
        EXPECT_EQ(check.frames, 1);
    }
}

// The ring plane and the altimeter where the game puts them at 1280x720, from
// the sites the layout patched: the game's own layout and one that moves,
// scales and tints each element differently, so that a site read for another
// shows.
TEST(HostRadarDrawing, RingPlaneAndAltimeterFollowTheirLayoutSites) {
    const struct {
        const char* what;
        std::string ini;
        float altitude;
        sim::SpriteDraw plane, strip, bar;
    } cases[] = {
        {"the game's layout, at 100 m", "", 100.0f,
         {preview::RingPlaneHandle, 66.520f, 679.841f, 281.480f, 548.016f, 255, 255, 255, 255},
         {preview::PlainHandle, 40.0f, 675.0f, 60.0f, 552.857f, 10, 10, 10, 100},
         {preview::PlainHandle, 30.0f, 615.929f, 75.0f, 613.929f, 200, 200, 200, 200}},
        {"a layout of its own, at 300 m",
         "Radar.RingPlane.X=100\nRadar.RingPlane.Y=200\nRadar.RingPlane.X-scale=60\nRadar.RingPlane.Y-scale=50\n"
         "Radar.RingPlane.Color.Red=10\nRadar.RingPlane.Color.Green=20\nRadar.RingPlane.Color.Blue=30\n"
         "Radar.RingPlane.Color.Alpha=40\n"
         "Radar.ZPosBar.BackTexture.X=300\nRadar.ZPosBar.BackTexture.Y=250\nRadar.ZPosBar.BackTexture.X-scale=30\n"
         "Radar.ZPosBar.BackTexture.Y-scale=100\nRadar.ZPosBar.BackTexture.Color.Red=1\n"
         "Radar.ZPosBar.BackTexture.Color.Green=2\nRadar.ZPosBar.BackTexture.Color.Blue=3\n"
         "Radar.ZPosBar.BackTexture.Color.Alpha=4\n"
         "Radar.ZPosBar.Bar.X=400\nRadar.ZPosBar.Bar.Y=300\nRadar.ZPosBar.Bar.Color.Red=5\n"
         "Radar.ZPosBar.Bar.Color.Green=6\nRadar.ZPosBar.Bar.Color.Blue=7\nRadar.ZPosBar.Bar.Color.Alpha=8\n",
         300.0f,
         {preview::RingPlaneHandle, 200.603f, 475.115f, 319.397f, 402.385f, 10, 20, 30, 40},
         {preview::PlainHandle, 540.0f, 478.929f, 580.0f, 318.214f, 1, 2, 3, 4},
         {preview::PlainHandle, 750.0f, 323.429f, 795.0f, 321.429f, 5, 6, 7, 8}},
        // Above 950 m the line stays at the strip's top.
        {"the same line at 1000 m", "Radar.ZPosBar.Bar.X=400\nRadar.ZPosBar.Bar.Y=300\n", 1000.0f,
         {preview::RingPlaneHandle, 66.520f, 679.841f, 281.480f, 548.016f, 255, 255, 255, 255},
         {preview::PlainHandle, 40.0f, 675.0f, 60.0f, 552.857f, 10, 10, 10, 100},
         {preview::PlainHandle, 750.0f, 239.857f, 795.0f, 237.857f, 200, 200, 200, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::MapHostImage();
        sim::LayHostDefaults();
        DecimalSeparator = ',';
        test::GameFolder game;
        game.Write("Veldrane/Radar.ini", "[MAIN]\n" + c.ini);
        LoadRadarLayout();
        const sim::DrawRecord record = preview::HostRadar(session::Moment{}, 1280, 720, true, c.altitude);
        // The map first, then the plane, the strip and the line; no quarter before the ring worker's handles.
        ASSERT_EQ(record.sprites.size(), 4u);
        const sim::SpriteDraw* drawn[] = {&record.sprites[1], &record.sprites[2], &record.sprites[3]};
        const sim::SpriteDraw* expected[] = {&c.plane, &c.strip, &c.bar};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i == 0 ? "ring plane" : i == 1 ? "altimeter strip" : "altimeter line");
            EXPECT_EQ(drawn[i]->handle, expected[i]->handle);
            EXPECT_NEAR(drawn[i]->left, expected[i]->left, 0.01f);
            EXPECT_NEAR(drawn[i]->bottom, expected[i]->bottom, 0.01f);
            EXPECT_NEAR(drawn[i]->right, expected[i]->right, 0.01f);
            EXPECT_NEAR(drawn[i]->top, expected[i]->top, 0.01f);
            EXPECT_EQ((std::vector<int>{drawn[i]->r, drawn[i]->g, drawn[i]->b, drawn[i]->a}),
                      (std::vector<int>{expected[i]->r, expected[i]->g, expected[i]->b, expected[i]->a}));
        }
        // On foot the game draws neither.
        EXPECT_EQ(preview::HostRadar(session::Moment{}, 1280, 720, false).sprites.size(), 1u);
    }
}

}  // namespace
