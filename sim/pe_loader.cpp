#include "pe_loader.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace sim {
namespace {

// The loaded code runs in this process, so addresses are 32-bit.
static_assert(sizeof(void*) == 4, "the PE loader runs DLL code in-process: build with -m32");

// The simulated game occupies this range; a DLL must never be placed there.
constexpr uint32_t kGameBegin = 0x00400000;
constexpr uint32_t kGameEnd = 0x00C20000;

// Generous for a HUD plug-in; bounds allocations driven by garbled headers.
constexpr uint32_t kMaxFileSize = 64u << 20;
constexpr uint32_t kMaxImageSize = 64u << 20;
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kMaxNameLength = 512;

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kFileRelocsStripped = 0x0001;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint32_t kOptionalHeaderFixedSize = 96;  // PE32, up to the data directories
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint32_t kExportDirectorySize = 40;

constexpr uint16_t kRelAbsolute = 0;
constexpr uint16_t kRelHighLow = 3;

enum DirectoryIndex : uint32_t { kExportDir = 0, kImportDir = 1, kRelocDir = 5, kDirCount = 16 };

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
  bool present() const { return rva != 0; }
};

struct Section {
  std::string name;
  uint32_t rva;
  uint32_t virtual_size;
  uint32_t raw_offset;
  uint32_t raw_size;
};

struct Headers {
  uint16_t characteristics = 0;
  uint32_t entry_rva = 0;
  uint32_t image_base = 0;
  uint32_t size_of_image = 0;
  uint32_t size_of_headers = 0;
  DataDirectory dirs[kDirCount];
  std::vector<Section> sections;
};

struct ImportEntry {
  std::string dll;
  std::string function;  // empty when imported by ordinal
  bool by_ordinal;
  uint16_t ordinal;
  uint32_t slot_rva;  // IAT entry to bind
};

std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

std::string Dec(uint32_t value) { return std::to_string(value); }

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Write32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// offset + length <= limit, without wrapping.
bool Fits(uint32_t offset, uint32_t length, uint32_t limit) {
  return offset <= limit && length <= limit - offset;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open file: " + std::string(std::strerror(errno));
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) {
    error = "cannot determine the file size";
    return false;
  }
  if (static_cast<uint64_t>(length) > kMaxFileSize) {
    error = "file is " + std::to_string(length) + " bytes; refusing anything over " +
            Dec(kMaxFileSize);
    return false;
  }
  data.resize(static_cast<size_t>(length));
  in.seekg(0, std::ios::beg);
  if (length > 0 && !in.read(reinterpret_cast<char*>(data.data()), length)) {
    error = "read error";
    return false;
  }
  return true;
}

bool ParseHeaders(const std::vector<uint8_t>& file, Headers& h, std::string& error) {
  const uint8_t* f = file.data();
  const uint32_t file_size = static_cast<uint32_t>(file.size());

  if (file_size < 64) {
    error = "file is only " + Dec(file_size) + " bytes, too small for a DOS header";
    return false;
  }
  if (f[0] != 'M' || f[1] != 'Z') {
    error = "no MZ signature: not a Windows executable";
    return false;
  }
  const uint32_t pe = Read32(f + 0x3C);
  if (!Fits(pe, 24, file_size)) {
    error = "PE header offset " + Hex(pe) + " (e_lfanew) is past the end of the file";
    return false;
  }
  if (std::memcmp(f + pe, "PE\0\0", 4) != 0) {
    error = "no PE signature at offset " + Hex(pe);
    return false;
  }
  const uint8_t* coff = f + pe + 4;
  const uint16_t machine = Read16(coff);
  const uint16_t section_count = Read16(coff + 2);
  const uint16_t optional_size = Read16(coff + 16);
  h.characteristics = Read16(coff + 18);
  if (machine != kMachineI386) {
    error = "machine type " + Hex(machine) + " is not i386 (0x14C)";
    return false;
  }
  if (!(h.characteristics & kFileDll)) {
    error = "not a DLL (IMAGE_FILE_DLL is not set in the file header)";
    return false;
  }

  const uint32_t optional = pe + 24;
  if (optional_size < kOptionalHeaderFixedSize) {
    error = "optional header is " + Dec(optional_size) + " bytes, too small for PE32";
    return false;
  }
  if (!Fits(optional, optional_size, file_size)) {
    error = "optional header runs past the end of the file";
    return false;
  }
  const uint8_t* o = f + optional;
  const uint16_t magic = Read16(o);
  if (magic != kMagicPe32) {
    error = "optional header magic " + Hex(magic) + " is not PE32 (0x10B)";
    return false;
  }
  h.entry_rva = Read32(o + 16);
  h.image_base = Read32(o + 28);
  h.size_of_image = Read32(o + 56);
  h.size_of_headers = Read32(o + 60);
  const uint32_t dir_count = Read32(o + 92);

  if (h.image_base % 0x10000 != 0) {
    error = "ImageBase " + Hex(h.image_base) + " is not a multiple of 64 KB";
    return false;
  }
  if (h.size_of_image == 0 || h.size_of_image > kMaxImageSize) {
    error = "SizeOfImage " + Hex(h.size_of_image) + " is out of range (1.." + Hex(kMaxImageSize) +
            ")";
    return false;
  }
  if (!Fits(h.image_base, h.size_of_image, 0xFFFFFFFFu)) {
    error = "ImageBase " + Hex(h.image_base) + " + SizeOfImage " + Hex(h.size_of_image) +
            " wraps past 4 GB";
    return false;
  }
  if (dir_count > (optional_size - kOptionalHeaderFixedSize) / 8) {
    error = "NumberOfRvaAndSizes " + Dec(dir_count) + " does not fit in the optional header";
    return false;
  }
  for (uint32_t i = 0; i < std::min<uint32_t>(dir_count, kDirCount); ++i) {
    h.dirs[i].rva = Read32(o + kOptionalHeaderFixedSize + 8 * i);
    h.dirs[i].size = Read32(o + kOptionalHeaderFixedSize + 8 * i + 4);
  }

  if (section_count == 0 || section_count > kMaxSections) {
    error = "NumberOfSections is " + Dec(section_count) + " (expected 1.." + Dec(kMaxSections) + ")";
    return false;
  }
  const uint32_t table = optional + optional_size;
  const uint32_t table_size = section_count * kSectionHeaderSize;
  if (!Fits(table, table_size, file_size)) {
    error = "section table runs past the end of the file";
    return false;
  }
  if (h.size_of_headers > file_size) {
    error = "SizeOfHeaders " + Hex(h.size_of_headers) + " is larger than the file (" +
            Dec(file_size) + " bytes)";
    return false;
  }
  if (h.size_of_headers > h.size_of_image) {
    error = "SizeOfHeaders " + Hex(h.size_of_headers) + " is larger than SizeOfImage " +
            Hex(h.size_of_image);
    return false;
  }
  if (!Fits(table, table_size, h.size_of_headers)) {
    error = "section table lies outside SizeOfHeaders " + Hex(h.size_of_headers);
    return false;
  }

  for (uint32_t i = 0; i < section_count; ++i) {
    const uint8_t* s = f + table + i * kSectionHeaderSize;
    Section section;
    section.name.assign(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), 8));
    section.virtual_size = Read32(s + 8);
    section.rva = Read32(s + 12);
    section.raw_size = Read32(s + 16);
    section.raw_offset = Read32(s + 20);
    const std::string label = "section " + Dec(i + 1) + " '" + section.name + "'";
    const uint32_t span = section.virtual_size != 0 ? section.virtual_size : section.raw_size;
    if (!Fits(section.rva, span, h.size_of_image)) {
      error = label + " (RVA " + Hex(section.rva) + ", size " + Hex(span) +
              ") lies outside SizeOfImage " + Hex(h.size_of_image);
      return false;
    }
    if (span != 0 && section.rva < h.size_of_headers) {
      error = label + " at RVA " + Hex(section.rva) + " overlaps the headers";
      return false;
    }
    if (section.raw_size != 0 && !Fits(section.raw_offset, section.raw_size, file_size)) {
      error = label + " data (offset " + Hex(section.raw_offset) + ", " + Dec(section.raw_size) +
              " bytes) runs past the end of the file (" + Dec(file_size) + " bytes)";
      return false;
    }
    h.sections.push_back(section);
  }

  if (h.entry_rva >= h.size_of_image) {
    error = "entry point RVA " + Hex(h.entry_rva) + " lies outside the image";
    return false;
  }
  static const struct {
    DirectoryIndex index;
    const char* name;
  } kUsed[] = {{kExportDir, "export"}, {kImportDir, "import"}, {kRelocDir, "base relocation"}};
  for (const auto& used : kUsed) {
    const DataDirectory& dir = h.dirs[used.index];
    if (dir.present() && !Fits(dir.rva, dir.size, h.size_of_image)) {
      error = std::string("the ") + used.name + " directory (RVA " + Hex(dir.rva) + ", size " +
              Hex(dir.size) + ") lies outside the image";
      return false;
    }
  }
  return true;
}

// `image` is SizeOfImage bytes of zeroes; ParseHeaders has checked every range.
void CopyImage(const std::vector<uint8_t>& file, const Headers& h, uint8_t* image) {
  std::memcpy(image, file.data(), h.size_of_headers);
  for (const Section& s : h.sections) {
    const uint32_t length =
        s.virtual_size != 0 ? std::min(s.raw_size, s.virtual_size) : s.raw_size;
    if (length != 0) std::memcpy(image + s.rva, file.data() + s.raw_offset, length);
  }
}

bool ReadName(const uint8_t* image, uint32_t size, uint32_t rva, std::string& out) {
  if (rva == 0 || rva >= size) return false;
  const uint32_t limit = std::min(size - rva, kMaxNameLength);
  const void* end = std::memchr(image + rva, 0, limit);
  if (end == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(image + rva), static_cast<const uint8_t*>(end) - (image + rva));
  return true;
}

bool ApplyRelocations(uint8_t* image, uint32_t size, const DataDirectory& dir, uint32_t delta,
                      std::string& error) {
  uint32_t offset = 0;
  while (offset < dir.size) {
    const uint32_t block = dir.rva + offset;
    if (dir.size - offset < 8) {
      error = "truncated base relocation block at RVA " + Hex(block);
      return false;
    }
    const uint32_t page = Read32(image + block);
    const uint32_t block_size = Read32(image + block + 4);
    if (block_size == 0) break;  // trailing padding, as Windows treats it
    if (block_size < 8 || block_size > dir.size - offset || block_size % 2 != 0) {
      error = "base relocation block at RVA " + Hex(block) + " has a bad size " + Hex(block_size);
      return false;
    }
    for (uint32_t i = 8; i < block_size; i += 2) {
      const uint16_t entry = Read16(image + block + i);
      const uint16_t type = entry >> 12;
      const uint32_t target = page + (entry & 0x0FFFu);
      if (type == kRelAbsolute) continue;
      if (type != kRelHighLow) {
        error = "unsupported base relocation type " + Dec(type) + " at RVA " + Hex(target) +
                " (only HIGHLOW is handled)";
        return false;
      }
      if (page > size || !Fits(target, 4, size)) {
        error = "base relocation target RVA " + Hex(target) + " lies outside the image";
        return false;
      }
      Write32(image + target, Read32(image + target) + delta);
    }
    offset += block_size;
  }
  return true;
}

bool ReadImports(const uint8_t* image, uint32_t size, const DataDirectory& dir,
                 std::vector<ImportEntry>& out, std::string& error) {
  if (!dir.present()) return true;
  for (uint32_t d = dir.rva;; d += kImportDescriptorSize) {
    if (!Fits(d, kImportDescriptorSize, size)) {
      error = "import descriptor table at RVA " + Hex(dir.rva) +
              " runs past the end of the image without a terminating entry";
      return false;
    }
    const uint32_t lookup_rva = Read32(image + d);
    const uint32_t name_rva = Read32(image + d + 12);
    const uint32_t iat_rva = Read32(image + d + 16);
    if (name_rva == 0 && iat_rva == 0) break;

    std::string dll;
    if (!ReadName(image, size, name_rva, dll)) {
      error = "import descriptor at RVA " + Hex(d) + ": DLL name at RVA " + Hex(name_rva) +
              " is outside the image or unterminated";
      return false;
    }
    if (iat_rva == 0) {
      error = "imports from " + dll + " have no address table";
      return false;
    }
    const uint32_t table = lookup_rva != 0 ? lookup_rva : iat_rva;
    for (uint32_t i = 0;; ++i) {
      // Both tables start inside a 64 MB image, so 4 * i cannot wrap before the checks fail.
      const uint32_t thunk = table + 4 * i;
      const uint32_t slot = iat_rva + 4 * i;
      if (!Fits(thunk, 4, size)) {
        error = "import lookup table of " + dll + " runs past the end of the image";
        return false;
      }
      const uint32_t value = Read32(image + thunk);
      if (value == 0) break;
      if (!Fits(slot, 4, size)) {
        error = "import address table of " + dll + " runs past the end of the image";
        return false;
      }
      ImportEntry entry{dll, std::string(), false, 0, slot};
      if (value & 0x80000000u) {
        entry.by_ordinal = true;
        entry.ordinal = static_cast<uint16_t>(value);
      } else if (!ReadName(image, size, value + 2, entry.function)) {  // skip the 2-byte hint
        error = "import " + Dec(i + 1) + " from " + dll + ": name at RVA " + Hex(value) +
                " is outside the image or unterminated";
        return false;
      }
      out.push_back(entry);
    }
  }
  return true;
}

bool ReadExports(const uint8_t* image, uint32_t size, const DataDirectory& dir,
                 std::vector<std::string>& out, std::string& error) {
  if (!dir.present()) return true;
  if (!Fits(dir.rva, kExportDirectorySize, size)) {
    error = "export directory at RVA " + Hex(dir.rva) + " runs past the end of the image";
    return false;
  }
  const uint8_t* e = image + dir.rva;
  const uint32_t ordinal_base = Read32(e + 16);
  const uint32_t function_count = Read32(e + 20);
  const uint32_t name_count = Read32(e + 24);
  const uint32_t functions = Read32(e + 28);
  const uint32_t names = Read32(e + 32);
  const uint32_t ordinals = Read32(e + 36);
  if (function_count > size / 4 || !Fits(functions, function_count * 4, size)) {
    error = "export address table (" + Dec(function_count) + " entries at RVA " + Hex(functions) +
            ") lies outside the image";
    return false;
  }
  if (name_count > size / 4 || !Fits(names, name_count * 4, size) ||
      !Fits(ordinals, name_count * 2, size)) {
    error = "export name tables (" + Dec(name_count) + " entries) lie outside the image";
    return false;
  }
  std::vector<bool> named(function_count, false);
  for (uint32_t i = 0; i < name_count; ++i) {
    const uint32_t name_rva = Read32(image + names + 4 * i);
    const uint16_t index = Read16(image + ordinals + 2 * i);
    std::string name;
    if (!ReadName(image, size, name_rva, name)) {
      error = "export name " + Dec(i + 1) + " at RVA " + Hex(name_rva) +
              " is outside the image or unterminated";
      return false;
    }
    if (index >= function_count) {
      error = "export '" + name + "' refers to function " + Dec(index) + " but only " +
              Dec(function_count) + " exist";
      return false;
    }
    named[index] = true;
    out.push_back(name);
  }
  for (uint32_t i = 0; i < function_count; ++i) {
    if (!named[i] && Read32(image + functions + 4 * i) != 0) out.push_back("#" + Dec(ordinal_base + i));
  }
  return true;
}

bool OverlapsGame(uint32_t address, uint32_t size) {
  return address < kGameEnd && uint64_t{address} + size > kGameBegin;
}

#if defined(_WIN32)
// Windows itself: the system's own allocations, never over the game's range.
uint8_t* Reserve(uint32_t address, uint32_t size) {
  return static_cast<uint8_t*>(VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size,
                                            MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
}
void Unmap(void* base, uint32_t) { VirtualFree(base, 0, MEM_RELEASE); }

uint8_t* MapImage(uint32_t preferred, uint32_t size) {
  if (preferred != 0 && !OverlapsGame(preferred, size)) {
    if (uint8_t* p = Reserve(preferred, size)) return p;
  }
  uint8_t* p = Reserve(0, size);
  if (p != nullptr && OverlapsGame(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), size)) {
    Unmap(p, size);
    return nullptr;
  }
  return p;
}
#else
void Unmap(void* base, uint32_t size) { munmap(base, size); }

uint8_t* MapImage(uint32_t preferred, uint32_t size) {
  const int prot = PROT_READ | PROT_WRITE | PROT_EXEC;
  if (preferred != 0 && !OverlapsGame(preferred, size)) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_FIXED_NOREPLACE
    // Never clobbers; qemu-user and old kernels treat it as a mere hint, hence the check.
    flags |= MAP_FIXED_NOREPLACE;
#endif
    void* p = mmap(reinterpret_cast<void*>(preferred), size, prot, flags, -1, 0);
    if (p == reinterpret_cast<void*>(preferred)) return static_cast<uint8_t*>(p);
    if (p != MAP_FAILED) munmap(p, size);
  }
  // Anywhere else; the extra hints only matter if the kernel offers the game range.
  static const uint32_t kHints[] = {0, 0x10000000, 0x20000000, 0x30000000, 0x50000000, 0x60000000};
  for (uint32_t hint : kHints) {
    void* p = mmap(reinterpret_cast<void*>(hint), size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) continue;
    if (!OverlapsGame(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), size)) {
      return static_cast<uint8_t*>(p);
    }
    munmap(p, size);
  }
  return nullptr;
}

#endif

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

bool PeImage::Contains(uint32_t address) const {
  return base != nullptr &&
         address - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) < size;
}

bool LoadPe(const std::string& path, ImportResolver resolve, void* context, PeImage& out,
            std::string& error) {
  out = PeImage{};
  std::vector<uint8_t> file;
  Headers h;
  std::string problem;
  if (!ReadFile(path, file, problem) || !ParseHeaders(file, h, problem)) {
    error = path + ": " + problem;
    return false;
  }

  uint8_t* base = MapImage(h.image_base, h.size_of_image);
  if (base == nullptr) {
    error = path + ": no room to map " + Dec(h.size_of_image) +
            " bytes outside the game range: " + std::strerror(errno);
    return false;
  }
  CopyImage(file, h, base);

  const uint32_t delta = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) - h.image_base;
  const DataDirectory& relocs = h.dirs[kRelocDir];
  std::vector<ImportEntry> imports;
  bool ok = true;
  if (delta != 0 && (!relocs.present() || (h.characteristics & kFileRelocsStripped))) {
    problem = "the preferred base " + Hex(h.image_base) +
              " is unavailable and the image has no base relocations";
    ok = false;
  }
  // Parsed even at the preferred base, so a broken table fails the same way everywhere.
  if (ok && relocs.present()) ok = ApplyRelocations(base, h.size_of_image, relocs, delta, problem);
  if (ok) ok = ReadImports(base, h.size_of_image, h.dirs[kImportDir], imports, problem);
  if (ok) {
    std::vector<std::string> failures;
    for (const ImportEntry& import : imports) {
      if (import.by_ordinal) {
        failures.push_back(import.dll + "!#" + Dec(import.ordinal) +
                           " is imported by ordinal; only imports by name are supported");
        continue;
      }
      void* address = resolve ? resolve(import.dll.c_str(), import.function.c_str(), context)
                              : nullptr;
      if (address == nullptr) {
        failures.push_back("import " + import.dll + "!" + import.function + " is not provided");
        continue;
      }
      Write32(base + import.slot_rva, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
    }
    if (!failures.empty()) {
      problem = Join(failures, "; ");
      ok = false;
    }
  }
  if (!ok) {
    Unmap(base, h.size_of_image);
    error = path + ": " + problem;
    return false;
  }

  out.base = base;
  out.size = h.size_of_image;
  out.preferred_base = h.image_base;
  out.entry = h.entry_rva != 0
                  ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) + h.entry_rva
                  : 0;
  return true;
}

void UnloadPe(PeImage& image) {
  if (image.base != nullptr) Unmap(image.base, image.size);
  image = PeImage{};
}

int CallEntry(const PeImage& image, uint32_t reason) {
  if (image.entry == 0) return 1;
  using DllMain = int(__attribute__((stdcall)) *)(void* instance, uint32_t reason, void* reserved);
  const auto entry = reinterpret_cast<DllMain>(static_cast<uintptr_t>(image.entry));
  return entry(image.base, reason, nullptr);
}

bool InspectPe(const std::string& path, PeShape& out) {
  out = PeShape{};
  std::vector<uint8_t> file;
  Headers h;
  std::string problem;
  if (!ReadFile(path, file, problem)) {
    out.error = path + ": " + problem;
    return false;
  }
  out.file_size = static_cast<uint32_t>(file.size());
  if (!ParseHeaders(file, h, problem)) {
    out.error = path + ": " + problem;
    return false;
  }
  std::vector<uint8_t> image(h.size_of_image, 0);
  CopyImage(file, h, image.data());

  std::vector<ImportEntry> imports;
  std::vector<std::string> exports;
  if (!ReadImports(image.data(), h.size_of_image, h.dirs[kImportDir], imports, problem) ||
      !ReadExports(image.data(), h.size_of_image, h.dirs[kExportDir], exports, problem)) {
    out.error = path + ": " + problem;
    return false;
  }
  for (const ImportEntry& import : imports) {
    out.imports.emplace_back(import.dll,
                             import.by_ordinal ? "#" + Dec(import.ordinal) : import.function);
  }
  out.exports = std::move(exports);
  out.has_export_directory = h.dirs[kExportDir].present();
  return true;
}

}  // namespace sim
