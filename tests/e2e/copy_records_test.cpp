// What copies of Veldrane of different builds share, seen from outside the
// shipped Veldrane.asi: the mappings' names and the record a later copy writes.
// The test plays a copy of another build. Its names and offsets are written
// out here, not taken from the plug-in's sources, so that a change to either
// side fails here as it would fail between two releases in one game.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "sim/shipped_dll.h"
#include "support/in_child.h"
#include "support/plugin_env.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;
const char* const DataFolder = VELDRANE_DATA_DIR;

// The simulated process's id is 0x1A2C: every build names its mapping
// "Veldrane.copy.", eight hex digits of the id, ".", and the copy's number.
static_assert(sim::SimulatedProcessId == 0x1A2C);
constexpr char FirstCopyName[] = "Veldrane.copy.00001A2C.0";
constexpr char SecondCopyName[] = "Veldrane.copy.00001A2C.1";

// The record, as every build lays it out: the mark "VLD1" at 0, stored last;
// the version, NUL-ended, in 32 bytes at 4; the path in UTF-16, NUL-ended, in
// 261 characters at 36.
constexpr uint32_t RecordSize = 560;
constexpr uint32_t MarkAt = 0, VersionAt = 4, PathAt = 36, PathCharacters = 261;
constexpr uint8_t Mark[4] = {'V', 'L', 'D', '1'};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void Install(test::GameFolder& game) {
    game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
    game.Write("Veldrane/Radar.ini", ReadText(std::string(DataFolder) + "/Radar.ini"));
    test::WritePluginDictionaries(game);
}

// A mapping as another build's copy makes it; null when the name was taken.
uint8_t* MakeMapping(const char* name) {
    const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, RecordSize, name);
    if (mapping == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
    return static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, RecordSize));
}

// The record's text, without its mark.
void WriteRecordText(uint8_t* record, const std::string& version, const std::string& path) {
    std::memcpy(record + VersionAt, version.c_str(), version.size() + 1);
    for (size_t i = 0; i <= path.size(); ++i) {
        const uint16_t unit = i < path.size() ? static_cast<uint8_t>(path[i]) : 0;
        std::memcpy(record + PathAt + 2 * i, &unit, 2);
    }
}

std::string RecordVersion(const uint8_t* record) {
    const char* version = reinterpret_cast<const char*>(record + VersionAt);
    return std::string(version, strnlen(version, 32));
}

std::string RecordPath(const uint8_t* record) {
    std::string path;
    for (uint32_t i = 0; i < PathCharacters; ++i) {
        uint16_t unit;
        std::memcpy(&unit, record + PathAt + 2 * i, 2);
        if (unit == 0) break;
        path += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return path;
}

// Veldrane.asi loaded from `windowsPath` and attached; false when it could not be.
bool LoadCopy(const char* windowsPath, sim::PeImage& image) {
    std::string error;
    if (!sim::LoadPe(AsiPath, sim::ResolveWindowsImport, nullptr, image, error)) return false;
    sim::RegisterModule(windowsPath, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image.base)), image.size);
    return sim::Notify([&image](DWORD reason) { return sim::CallEntry(image, reason); }, DLL_PROCESS_ATTACH);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Loaded after a copy of another build, this one finds that copy's name, stands
// down, and names itself under the next number in the record that build reads.
TEST(Copies, ALaterCopyFindsAnotherBuildsNameAndWritesTheRecordItReads) {
    const int bits = test::RunInChild([] {
        test::GameFolder game;
        Install(game);
        sim::MapHostImage();
        uint8_t* first = MakeMapping(FirstCopyName);
        if (first == nullptr) return 1;
        WriteRecordText(first, "0.9.0", "C:\\GAME\\Veldrane.asi");
        std::memcpy(first + MarkAt, Mark, 4);
        const size_t protects = sim::ProtectCalls().size(), threads = sim::Threads().size();
        sim::PeImage image;
        if (!LoadCopy("C:\\GAME\\scripts\\Veldrane.asi", image)) return 1;
        int status = 0;
        if (sim::ProtectCalls().size() != protects || sim::Threads().size() != threads) status |= 2;
        const HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, SecondCopyName);
        const void* view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, RecordSize);
        const auto* record = static_cast<const uint8_t*>(view);
        if (record == nullptr) return status | 4;
        if (std::memcmp(record + MarkAt, Mark, 4) != 0) status |= 8;
        if (RecordVersion(record) != "1.1.0" || RecordPath(record) != "C:\\GAME\\scripts\\Veldrane.asi") {
            std::fprintf(stderr, "version \"%s\", path \"%s\"\n", RecordVersion(record).c_str(), RecordPath(record).c_str());
            status |= 16;
        }
        return status;
    });
    ASSERT_GE(bits, 0) << "the start crashed";
    EXPECT_EQ(bits & 1, 0) << "the copy could not be loaded, or the other build's name was taken";
    EXPECT_EQ(bits & 2, 0) << "the copy ran beside another build's: it does not find that build's name";
    EXPECT_EQ(bits & 4, 0) << "no record under the next number: the first copy cannot name this one";
    EXPECT_EQ(bits & 8, 0) << "the record's mark is not where another build reads it";
    EXPECT_EQ(bits & 16, 0) << "the record's version and path are not where another build reads them (above)";
}

// The copy that runs names each later copy once its record is whole, once, and
// never itself: alone it names no copy; a record whose text is written but
// whose mark is not yet set is still being written.
TEST(Copies, TheFirstCopyNamesEachWholeRecordOnceAndNeverItself) {
    constexpr char Named[] = "another copy of Veldrane stood down";
    const std::string later =
        "another copy of Veldrane stood down (patched nothing, started no thread): version \"0.9.0\" from "
        "C:\\GAME\\scripts\\Veldrane.asi";
    const std::string itself = "this copy runs: version \"1.1.0\" from C:\\GAME\\Veldrane.asi; keep only one copy";
    enum class Record { None, Whole, MarkLater };
    const struct {
        const char* name;
        Record record;
    } cases[] = {
        {"alone", Record::None},
        {"another build's record", Record::Whole},
        {"a record whose mark is set only after the first frame", Record::MarkLater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bits = test::RunInChild([&] {
            test::GameFolder game;
            Install(game);
            sim::MapHostImage();
            uint8_t* record = nullptr;
            if (c.record != Record::None) {
                record = MakeMapping(SecondCopyName);
                if (record == nullptr) return 1;
                WriteRecordText(record, "0.9.0", "C:\\GAME\\scripts\\Veldrane.asi");
                if (c.record == Record::Whole) std::memcpy(record + MarkAt, Mark, 4);
            }
            sim::PeImage image;
            if (!LoadCopy("C:\\GAME\\Veldrane.asi", image)) return 1;
            sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            sim::DrawFrame();
            sim::RunFor(1000);
            int status = 0;
            const std::string early = game.ReadLog();
            if (c.record == Record::MarkLater) {
                if (early.find(Named) != std::string::npos) status |= 2;
                std::memcpy(record + MarkAt, Mark, 4);
            }
            sim::RunFor(6000);  // the log's thread writes again after the watcher's second look
            const std::string log = game.ReadLog();
            const size_t expected = c.record == Record::None ? 0 : 1;
            if (Count(log, Named) != expected || Count(log, later) != expected) status |= 4;
            if (Count(log, itself) != expected) status |= 8;
            if (log.find("start-up done") == std::string::npos) status |= 1;
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            return status;
        });
        ASSERT_GE(bits, 0) << "the start crashed";
        EXPECT_EQ(bits & 1, 0) << "the copy did not start";
        EXPECT_EQ(bits & 2, 0) << "a record was logged before its mark said it was whole";
        EXPECT_EQ(bits & 4, 0) << "the log does not name the later copy exactly as often as there is one (above)";
        EXPECT_EQ(bits & 8, 0) << "the log does not say once which copy runs, beside each later copy";
    }
}

}  // namespace
