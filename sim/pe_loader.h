// Loads a 32-bit Windows DLL into the (32-bit) sim process so its code can run
// against the simulated game, and inspects a DLL's imports/exports without
// loading it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// Returns the address to bind for dll!function, or nullptr if not provided.
// `dll` is spelled as in the file (e.g. "KERNEL32.dll"); the resolver is
// expected to compare it case-insensitively.
using ImportResolver = void* (*)(const char* dll, const char* function, void* context);

struct PeImage {
  uint8_t* base = nullptr;      // where the image is mapped
  uint32_t size = 0;            // SizeOfImage
  uint32_t preferred_base = 0;  // ImageBase from the file
  uint32_t entry = 0;           // absolute address of the entry point; 0 if none

  bool Contains(uint32_t address) const;
};

// Maps the DLL at `path`, applies base relocations and binds its imports by
// name through `resolve`. The image never lands inside the simulated game
// range 0x400000..0xC20000. Does not call the entry point. On failure returns
// false, leaves `out` empty and sets `error` to a readable message.
bool LoadPe(const std::string& path, ImportResolver resolve, void* context, PeImage& out,
            std::string& error);

// Unmaps an image from LoadPe and resets it; harmless on an empty image.
void UnloadPe(PeImage& image);

// Calls the entry point as DllMain(base, reason, nullptr) and returns its
// result. An image without an entry point counts as success (1).
int CallEntry(const PeImage& image, uint32_t reason);

struct PeShape {
  std::vector<std::pair<std::string, std::string>> imports;  // (dll, function); "#N" for an ordinal
  std::vector<std::string> exports;                          // names; "#N" for unnamed entries
  bool has_export_directory = false;
  uint32_t file_size = 0;
  std::string error;
};

// Parses the file without mapping it. On failure returns false with
// out.error set.
bool InspectPe(const std::string& path, PeShape& out);

}  // namespace sim
