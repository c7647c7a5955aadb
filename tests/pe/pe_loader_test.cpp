#include "sim/pe_loader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

#ifndef PE_FIXTURE_PATH
#error "PE_FIXTURE_PATH must name fixture_dll.dll (built by the mingw build)"
#endif

namespace {

constexpr uint32_t kGameBegin = 0x00400000;
constexpr uint32_t kGameEnd = 0x00C20000;

// What the fixture's DLL code did through its imports. Globals, because the
// stubs are called from DLL code with the Windows signatures.
struct Calls {
  std::vector<uint32_t> sleeps;
  std::vector<const char*> texts;
  std::vector<std::string> captions;
};
Calls g_calls;

constexpr int kMessageBoxResult = 5;

void __attribute__((stdcall)) FakeSleep(uint32_t milliseconds) {
  g_calls.sleeps.push_back(milliseconds);
}

int __attribute__((stdcall)) FakeMessageBoxA(void*, const char* text, const char* caption,
                                             uint32_t) {
  g_calls.texts.push_back(text);
  g_calls.captions.push_back(caption);
  return kMessageBoxResult;
}

struct Provided {
  bool sleep = true;
  bool message_box = true;
  std::vector<std::string> asked;  // "dll!function" as the loader spelled it
};

void* Resolve(const char* dll, const char* function, void* context) {
  auto& provided = *static_cast<Provided*>(context);
  provided.asked.push_back(std::string(dll) + "!" + function);
  if (strcasecmp(dll, "kernel32.dll") == 0 && std::strcmp(function, "Sleep") == 0) {
    return provided.sleep ? reinterpret_cast<void*>(&FakeSleep) : nullptr;
  }
  if (strcasecmp(dll, "user32.dll") == 0 && std::strcmp(function, "MessageBoxA") == 0) {
    return provided.message_box ? reinterpret_cast<void*>(&FakeMessageBoxA) : nullptr;
  }
  return nullptr;
}

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
  return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
         uint32_t{b.at(at + 3)} << 24;
}
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// File offsets of the header fields the corruption cases patch.
struct Layout {
  explicit Layout(const std::vector<uint8_t>& f)
      : file(f),
        pe(Get32(f, 0x3C)),
        coff(pe + 4),
        optional(pe + 24),
        sections(optional + (f.at(coff + 16) | f.at(coff + 17) << 8)),
        section_count(f.at(coff + 2) | f.at(coff + 3) << 8) {}

  uint32_t Directory(int index) const { return optional + 96 + 8 * index; }
  uint32_t DirectoryRva(int index) const { return Get32(file, Directory(index)); }

  uint32_t Offset(uint32_t rva) const {
    for (uint32_t i = 0; i < section_count; ++i) {
      const uint32_t s = sections + 40 * i;
      const uint32_t start = Get32(file, s + 12);
      if (rva >= start && rva - start < Get32(file, s + 16)) return Get32(file, s + 20) + rva - start;
    }
    ADD_FAILURE() << "RVA " << rva << " is in no section of the fixture";
    return 0;
  }

  const std::vector<uint8_t>& file;
  uint32_t pe, coff, optional, sections, section_count;
};

constexpr int kExportDir = 0, kImportDir = 1, kRelocDir = 5;

class PeLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    std::ifstream in(PE_FIXTURE_PATH, std::ios::binary);
    fixture_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(fixture_.size(), 1024u) << "cannot read the fixture " << PE_FIXTURE_PATH;
    scratch_ = ::testing::TempDir() + "pe_loader_test_" + std::to_string(getpid()) + ".dll";
  }

  void TearDown() override {
    for (sim::PeImage& image : images_) sim::UnloadPe(image);
    std::remove(scratch_.c_str());
  }

  // Writes a modified copy of the fixture and returns its path.
  const std::string& Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(scratch_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return scratch_;
  }

  // Loads into a slot released by TearDown.
  bool Load(const std::string& path, Provided& provided, sim::PeImage*& image, std::string& error) {
    images_.emplace_back();
    image = &images_.back();
    return sim::LoadPe(path, Resolve, &provided, *image, error);
  }

  std::vector<uint8_t> fixture_;
  std::string scratch_;
  std::deque<sim::PeImage> images_;
};

bool ImageHoldsWord(const sim::PeImage& image, uint32_t value) {
  for (uint32_t at = 0; at + 4 <= image.size; ++at) {
    if (std::memcmp(image.base + at, &value, 4) == 0) return true;
  }
  return false;
}

// Two copies: the first takes the preferred base, so the second must be
// relocated. Were relocations skipped, the second copy's code would read the
// first copy's data, which the recorded text pointer exposes.
TEST_F(PeLoaderTest, RunsAtPreferredBaseAndRelocatedElsewhere) {
  Provided provided;
  sim::PeImage* first = nullptr;
  sim::PeImage* second = nullptr;
  std::string error;
  ASSERT_TRUE(Load(PE_FIXTURE_PATH, provided, first, error)) << error;
  ASSERT_TRUE(Load(PE_FIXTURE_PATH, provided, second, error)) << error;

  EXPECT_EQ(Address(first->base), first->preferred_base);
  EXPECT_NE(first->base, second->base);
  EXPECT_EQ(second->preferred_base, first->preferred_base);
  EXPECT_FALSE(first->Contains(Address(second->base)));
  EXPECT_FALSE(second->Contains(Address(first->base)));
  EXPECT_EQ(provided.asked,
            (std::vector<std::string>{"KERNEL32.dll!Sleep", "USER32.dll!MessageBoxA",
                                      "KERNEL32.dll!Sleep", "USER32.dll!MessageBoxA"}));

  for (sim::PeImage* image : {first, second}) {
    SCOPED_TRACE(image == first ? "at the preferred base" : "relocated");
    // Checked before running any code: an unbound import would jump to garbage.
    ASSERT_TRUE(ImageHoldsWord(*image, Address(reinterpret_cast<void*>(&FakeSleep))));
    ASSERT_TRUE(ImageHoldsWord(*image, Address(reinterpret_cast<void*>(&FakeMessageBoxA))));
    EXPECT_TRUE(image->Contains(image->entry));
    EXPECT_TRUE(image->Contains(Address(image->base) + image->size - 1));
    EXPECT_FALSE(image->Contains(Address(image->base) + image->size));
    EXPECT_FALSE(image->Contains(Address(image->base) - 1));

    g_calls = Calls{};
    EXPECT_EQ(sim::CallEntry(*image, 1), kMessageBoxResult);
    EXPECT_EQ(g_calls.sleeps, std::vector<uint32_t>{1234});
    ASSERT_EQ(g_calls.texts.size(), 1u);
    EXPECT_TRUE(image->Contains(Address(g_calls.texts[0])));
    EXPECT_STREQ(g_calls.texts[0], "fixture attach");
    EXPECT_EQ(g_calls.captions, std::vector<std::string>{"fixture"});
    EXPECT_EQ(sim::CallEntry(*image, 0), 7);  // the reason reaches DllMain
  }
}

TEST_F(PeLoaderTest, LeavesWhateverHoldsThePreferredBaseAlone) {
  Provided provided;
  sim::PeImage* probe = nullptr;
  std::string error;
  ASSERT_TRUE(Load(PE_FIXTURE_PATH, provided, probe, error)) << error;
  const uint32_t preferred = probe->preferred_base;
  const uint32_t size = probe->size;
  sim::UnloadPe(*probe);

  void* occupant = mmap(reinterpret_cast<void*>(preferred), size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_EQ(occupant, reinterpret_cast<void*>(preferred)) << "cannot occupy the preferred base";
  std::memset(occupant, 0x5A, size);

  sim::PeImage* image = nullptr;
  const bool loaded = Load(PE_FIXTURE_PATH, provided, image, error);
  std::vector<uint8_t> expected(size, 0x5A);
  const bool untouched = std::memcmp(occupant, expected.data(), size) == 0;
  munmap(occupant, size);

  ASSERT_TRUE(loaded) << error;
  EXPECT_TRUE(untouched);
  EXPECT_NE(Address(image->base), preferred);
}

TEST_F(PeLoaderTest, NeverMapsIntoTheGameRange) {
  const struct {
    uint32_t image_base;
    bool fits_at_preferred;
  } cases[] = {
      {kGameBegin, false}, {0x00800000, false}, {kGameEnd - 0x10000, false},
      {kGameBegin - 0x10000, true}, {kGameEnd, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ImageBase 0x" << std::hex << c.image_base);
    std::vector<uint8_t> bytes = fixture_;
    Put32(bytes, Layout(fixture_).optional + 28, c.image_base);
    Provided provided;
    sim::PeImage* image = nullptr;
    std::string error;
    // Relocated against the wrong base, so its code is not run.
    ASSERT_TRUE(Load(Write(bytes), provided, image, error)) << error;
    const uint32_t base = Address(image->base);
    EXPECT_TRUE(base >= kGameEnd || base + image->size <= kGameBegin) << std::hex << base;
    EXPECT_EQ(base == c.image_base, c.fits_at_preferred) << std::hex << base;
    sim::UnloadPe(*image);
  }
}

TEST_F(PeLoaderTest, NamesEveryImportTheResolverLacks) {
  const struct {
    bool sleep, message_box;
    std::vector<std::string> named, not_named;
  } cases[] = {
      {false, true, {"KERNEL32.dll!Sleep"}, {"MessageBoxA"}},
      {true, false, {"USER32.dll!MessageBoxA"}, {"Sleep"}},
      {false, false, {"KERNEL32.dll!Sleep", "USER32.dll!MessageBoxA"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Sleep " << c.sleep << ", MessageBoxA " << c.message_box);
    Provided provided;
    provided.sleep = c.sleep;
    provided.message_box = c.message_box;
    sim::PeImage* image = nullptr;
    std::string error;
    ASSERT_FALSE(Load(PE_FIXTURE_PATH, provided, image, error));
    EXPECT_EQ(image->base, nullptr);
    for (const std::string& name : c.named) EXPECT_NE(error.find(name), std::string::npos) << error;
    for (const std::string& name : c.not_named) EXPECT_EQ(error.find(name), std::string::npos) << error;
  }
  // The failed attempts released their mappings: the preferred base is free again.
  Provided provided;
  sim::PeImage* image = nullptr;
  std::string error;
  ASSERT_TRUE(Load(PE_FIXTURE_PATH, provided, image, error)) << error;
  EXPECT_EQ(Address(image->base), image->preferred_base);
}

TEST_F(PeLoaderTest, FailsOnEveryTruncation) {
  std::vector<size_t> loaded, inspected;
  for (size_t length = 0; length < fixture_.size(); ++length) {
    const std::string path =
        Write(std::vector<uint8_t>(fixture_.begin(), fixture_.begin() + length));
    Provided provided;
    sim::PeImage* image = nullptr;
    std::string error;
    if (Load(path, provided, image, error) || error.empty()) loaded.push_back(length);
    sim::UnloadPe(*image);
    images_.pop_back();
    sim::PeShape shape;
    if (sim::InspectPe(path, shape) || shape.error.empty()) inspected.push_back(length);
  }
  EXPECT_TRUE(loaded.empty()) << loaded.size() << " prefixes loaded, first of " << loaded[0]
                              << " bytes";
  EXPECT_TRUE(inspected.empty()) << inspected.size() << " prefixes inspected, first of "
                                 << inspected[0] << " bytes";
}

TEST_F(PeLoaderTest, ExplainsCorruptedFields) {
  const Layout at(fixture_);
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  const uint32_t first_import = at.Offset(at.DirectoryRva(kImportDir));
  const uint32_t first_reloc = at.Offset(at.DirectoryRva(kRelocDir));
  const struct {
    const char* what;
    Patch patch;
    const char* expected;
    bool inspector_checks;  // relocations and binding are the loader's alone
  } cases[] = {
      {"MZ", [](auto& b) { b[0] = 'X'; }, "MZ", true},
      {"e_lfanew", [](auto& b) { Put32(b, 0x3C, 0x7FFFFFF0); }, "e_lfanew", true},
      {"PE signature", [&](auto& b) { b[at.pe] = 'X'; }, "PE signature", true},
      {"machine", [&](auto& b) { Put16(b, at.coff, 0x8664); }, "not i386", true},
      {"DLL flag", [&](auto& b) { b[at.coff + 19] &= ~0x20; }, "not a DLL", true},
      {"optional magic", [&](auto& b) { Put16(b, at.optional, 0x20B); }, "not PE32", true},
      {"optional size", [&](auto& b) { Put16(b, at.coff + 16, 8); }, "too small", true},
      {"section count", [&](auto& b) { Put16(b, at.coff + 2, 0xFFFF); }, "NumberOfSections", true},
      {"section table size", [&](auto& b) { Put16(b, at.coff + 2, 60); }, "section table", true},
      {"huge SizeOfImage", [&](auto& b) { Put32(b, at.optional + 56, 0xFFFFFFFF); },
       "SizeOfImage", true},
      {"small SizeOfImage", [&](auto& b) { Put32(b, at.optional + 56, 0x2000); },
       "outside SizeOfImage", true},
      {"SizeOfHeaders", [&](auto& b) { Put32(b, at.optional + 60, 0x100000); }, "SizeOfHeaders",
       true},
      {"unaligned ImageBase", [&](auto& b) { Put32(b, at.optional + 28, 0x10001000); }, "64 KB",
       true},
      {"ImageBase wraps",
       [&](auto& b) {
         Put32(b, at.optional + 28, 0xFFFF0000);
         Put32(b, at.optional + 56, 0x20000);
       },
       "4 GB", true},
      {"entry point", [&](auto& b) { Put32(b, at.optional + 16, 0x01000000); }, "entry point",
       true},
      {"directory count", [&](auto& b) { Put32(b, at.optional + 92, 1000); },
       "NumberOfRvaAndSizes", true},
      {"section data offset", [&](auto& b) { Put32(b, at.sections + 20, 0xFFFFFF00); },
       "past the end of the file", true},
      {"section address", [&](auto& b) { Put32(b, at.sections + 12, 0xFFFFF000); },
       "outside SizeOfImage", true},
      {"import directory", [&](auto& b) { Put32(b, at.Directory(kImportDir), 0x7FFFFF00); },
       "import directory", true},
      {"export directory", [&](auto& b) { Put32(b, at.Directory(kExportDir) + 4, 0xFFFFFFF0); },
       "export directory", true},
      {"relocation directory", [&](auto& b) { Put32(b, at.Directory(kRelocDir) + 4, 0x7FFFFFFF); },
       "base relocation directory", true},
      {"DLL name", [&](auto& b) { Put32(b, first_import + 12, 0x7FFFFFF0); }, "DLL name", true},
      {"import name",
       [&](auto& b) {
         const uint32_t lookup = at.Offset(Get32(b, first_import));
         Put32(b, lookup, 0x7FFFFFF0);
       },
       "name at RVA 0x7FFFFFF0", true},
      {"import by ordinal",
       [&](auto& b) {
         Put32(b, at.Offset(Get32(b, first_import)), 0x80000005);
         Put32(b, at.Offset(Get32(b, first_import + 16)), 0x80000005);
       },
       "KERNEL32.dll!#5 is imported by ordinal", false},
      {"relocation type", [&](auto& b) { b[first_reloc + 9] = (b[first_reloc + 9] & 0x0F) | 0xA0; },
       "unsupported base relocation type 10", false},
      {"relocation block size", [&](auto& b) { Put32(b, first_reloc + 4, 3); }, "bad size", false},
      {"relocation target", [&](auto& b) { Put32(b, first_reloc, 0x7FFFF000); },
       "outside the image", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = fixture_;
    c.patch(bytes);
    const std::string path = Write(bytes);
    Provided provided;
    sim::PeImage* image = nullptr;
    std::string error;
    EXPECT_FALSE(Load(path, provided, image, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.rfind(path, 0), 0u) << "should start with the path: " << error;
    sim::PeShape shape;
    const bool inspected = sim::InspectPe(path, shape);
    if (c.inspector_checks) {
      EXPECT_FALSE(inspected);
      EXPECT_NE(shape.error.find(c.expected), std::string::npos) << shape.error;
    }
  }
}

// Random damage anywhere in the file: any outcome but a crash is acceptable.
TEST_F(PeLoaderTest, SurvivesRandomDamage) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> offset(0, fixture_.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), count(1, 4);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bytes = fixture_;
    for (int n = count(random); n > 0; --n) bytes[offset(random)] = static_cast<uint8_t>(byte(random));
    const std::string path = Write(bytes);
    Provided provided;
    sim::PeImage* image = nullptr;
    std::string error;
    if (Load(path, provided, image, error)) {
      const uint32_t base = Address(image->base);
      EXPECT_TRUE(base >= kGameEnd || base + image->size <= kGameBegin) << "round " << round;
      EXPECT_TRUE(image->entry == 0 || image->Contains(image->entry)) << "round " << round;
      sim::UnloadPe(*image);
    } else {
      EXPECT_FALSE(error.empty()) << "round " << round;
    }
    images_.pop_back();
    sim::PeShape shape;
    if (!sim::InspectPe(path, shape)) {
      EXPECT_FALSE(shape.error.empty()) << "round " << round;
    }
  }
}

TEST(PeInspectorTest, ListsImportsAndExportsOfTheFixture) {
  sim::PeShape shape;
  ASSERT_TRUE(sim::InspectPe(PE_FIXTURE_PATH, shape)) << shape.error;
  EXPECT_EQ(shape.imports, (std::vector<std::pair<std::string, std::string>>{
                               {"KERNEL32.dll", "Sleep"}, {"USER32.dll", "MessageBoxA"}}));
  EXPECT_EQ(shape.exports, std::vector<std::string>{"FixtureProbe"});
  EXPECT_TRUE(shape.has_export_directory);
  std::ifstream in(PE_FIXTURE_PATH, std::ios::binary | std::ios::ate);
  EXPECT_EQ(shape.file_size, static_cast<uint32_t>(in.tellg()));
}

TEST(PeInspectorTest, ReportsAMissingFile) {
  const std::string path = ::testing::TempDir() + "pe_loader_test_no_such_dir/plugin.dll";
  sim::PeShape shape;
  sim::PeImage image;
  std::string error;
  EXPECT_FALSE(sim::InspectPe(path, shape));
  EXPECT_FALSE(sim::LoadPe(path, Resolve, nullptr, image, error));
  for (const std::string& message : {shape.error, error}) {
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("cannot open"), std::string::npos) << message;
  }
}

}  // namespace
