// The plug-in's texture dictionaries: bytes on disk, and the texture memory the
// host holds once it has loaded them, per dictionary and in all.
//
//   veldrane-bench-txd [--each] FOLDER...
//
// Memory is counted from each raster's own header (width, height, levels and
// stored format), the way the host's Direct3D 9 raster would hold it:
// 4 bytes a pixel for A8R8G8B8 and X8R8G8B8, 2 for the 16-bit formats, one 8-byte
// block per 4x4 pixels for DXT1 and one 16-byte block for DXT3 and DXT5. It
// does not use the txd library, so that it reads every format a dictionary may
// hold whatever that library decodes. A raster in a format it does not know is
// counted by the byte counts its levels declare, and the table says so.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TextureDictionaryChunk = 0x16;
constexpr uint32_t StructChunk = 0x01;
constexpr uint32_t TextureNativeChunk = 0x15;
constexpr uint32_t RasterHeaderBytes = 88;

constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

struct Format {
    const char* name;
    uint32_t bitsPerPixel;  // 0: unknown
    uint32_t blockBytes;    // per 4x4 block; 0 when not block-compressed
};

// The D3D format field, or the raster format when the D3D field is 0.
Format FormatOf(uint32_t d3dFormat, uint32_t rasterFormat) {
    switch (d3dFormat) {
        case 21: return {"A8R8G8B8", 32, 0};
        case 22: return {"X8R8G8B8", 32, 0};
        case 23: return {"R5G6B5", 16, 0};
        case 25: return {"A1R5G5B5", 16, 0};
        case 26: return {"A4R4G4B4", 16, 0};
        case FourCc('D', 'X', 'T', '1'): return {"DXT1", 4, 8};
        case FourCc('D', 'X', 'T', '3'): return {"DXT3", 8, 16};
        case FourCc('D', 'X', 'T', '5'): return {"DXT5", 8, 16};
        case 0: break;
        default: return {"unknown", 0, 0};
    }
    switch (rasterFormat & 0x0F00) {
        case 0x0500: return {"8888", 32, 0};
        case 0x0600: return {"888", 32, 0};
        case 0x0200: return {"565", 16, 0};
        case 0x0100: return {"1555", 16, 0};
        case 0x0300: return {"4444", 16, 0};
        default: return {"unknown", 0, 0};
    }
}

uint64_t LevelBytes(const Format& format, uint32_t width, uint32_t height) {
    if (format.blockBytes != 0) {
        return uint64_t{std::max(1u, (width + 3) / 4)} * std::max(1u, (height + 3) / 4) * format.blockBytes;
    }
    return uint64_t{width} * height * format.bitsPerPixel / 8;
}

struct Raster {
    std::string name;
    uint32_t width = 0, height = 0, levels = 0;
    Format format{};
    uint64_t memory = 0;          // from the header
    uint64_t declaredBytes = 0;   // what its levels declare
    bool fromDeclared = false;    // format unknown: memory is the declared bytes
};

struct Dictionary {
    std::string file;
    uint64_t fileBytes = 0;
    std::vector<Raster> rasters;
    std::string error;  // "" when it could be walked to its end
    uint64_t Memory() const {
        uint64_t sum = 0;
        for (const Raster& r : rasters) sum += r.memory;
        return sum;
    }
};

class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, size_t begin, size_t end) : bytes_(bytes), at_(begin), end_(end) {}
    bool Has(size_t n) const { return n <= end_ - at_; }
    uint32_t U32() { return Take(4); }
    uint32_t U16() { return Take(2); }
    uint32_t U8() { return Take(1); }
    std::string Name() {
        const char* start = reinterpret_cast<const char*>(&bytes_[at_]);
        at_ += 32;
        return std::string(start, strnlen(start, 32));
    }
    void Skip(size_t n) { at_ += n; }
    size_t at() const { return at_; }

private:
    uint32_t Take(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) value |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
        at_ += n;
        return value;
    }
    const std::vector<uint8_t>& bytes_;
    size_t at_, end_;
};

// The raster struct of one texture native chunk, body [begin, end).
bool ReadRaster(const std::vector<uint8_t>& bytes, size_t begin, size_t end, Raster& raster, std::string& error) {
    Reader r(bytes, begin, end);
    if (!r.Has(RasterHeaderBytes)) {
        error = "raster header cut short";
        return false;
    }
    r.Skip(8);  // platform, filter and addressing
    raster.name = r.Name();
    r.Skip(32);  // mask
    const uint32_t rasterFormat = r.U32();
    const uint32_t d3dFormat = r.U32();
    raster.width = r.U16();
    raster.height = r.U16();
    r.Skip(1);  // depth
    raster.levels = r.U8();
    r.Skip(2);  // raster type, flags
    raster.format = FormatOf(d3dFormat, rasterFormat);
    // Paletted rasters keep their palette before the levels.
    if (rasterFormat & 0x2000) r.Skip(std::min<size_t>(1024, end - r.at()));
    if (rasterFormat & 0x4000) r.Skip(std::min<size_t>(64, end - r.at()));
    for (uint32_t level = 0; level < raster.levels; ++level) {
        if (!r.Has(4)) {
            error = raster.name + ": level " + std::to_string(level) + " cut short";
            return false;
        }
        const uint32_t size = r.U32();
        if (!r.Has(size)) {
            error = raster.name + ": level " + std::to_string(level) + " declares more bytes than the chunk holds";
            return false;
        }
        r.Skip(size);
        raster.declaredBytes += size;
        if (raster.format.bitsPerPixel != 0) {
            raster.memory += LevelBytes(raster.format, std::max(1u, raster.width >> level),
                                        std::max(1u, raster.height >> level));
        }
    }
    if (raster.format.bitsPerPixel == 0) {
        raster.memory = raster.declaredBytes;
        raster.fromDeclared = true;
    }
    return true;
}

// Walks the chunks: dictionary -> texture natives -> their raster structs.
Dictionary Walk(const std::filesystem::path& path) {
    Dictionary d;
    d.file = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    d.fileBytes = bytes.size();
    Reader top(bytes, 0, bytes.size());
    if (!top.Has(12) || top.U32() != TextureDictionaryChunk) {
        d.error = "not a texture dictionary";
        return d;
    }
    const uint32_t size = top.U32();
    top.Skip(4);
    if (!top.Has(size)) {
        d.error = "dictionary chunk larger than the file";
        return d;
    }
    Reader body(bytes, 12, 12 + size);
    while (body.Has(12)) {
        const uint32_t type = body.U32();
        const uint32_t childSize = body.U32();
        body.Skip(4);
        const size_t start = body.at();
        if (!body.Has(childSize)) {
            d.error = "chunk larger than the dictionary";
            return d;
        }
        body.Skip(childSize);
        if (type != TextureNativeChunk) continue;
        Reader native(bytes, start, start + childSize);
        if (!native.Has(12) || native.U32() != StructChunk) {
            d.error = "texture without a raster struct";
            return d;
        }
        const uint32_t structSize = native.U32();
        native.Skip(4);
        if (!native.Has(structSize)) {
            d.error = "raster struct larger than its texture";
            return d;
        }
        Raster raster;
        if (!ReadRaster(bytes, native.at(), native.at() + structSize, raster, d.error)) return d;
        d.rasters.push_back(raster);
    }
    return d;
}

std::string Size(uint64_t bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu (%.1f KiB)", static_cast<unsigned long long>(bytes), bytes / 1024.0);
    return text;
}

// "44 A8R8G8B8", "20 DXT1 + 2 DXT3"
std::string Formats(const Dictionary& d) {
    std::map<std::string, int> counts;
    for (const Raster& r : d.rasters) ++counts[r.format.name];
    std::string text;
    for (const auto& [name, count] : counts) {
        if (!text.empty()) text += " + ";
        text += std::to_string(count) + " " + name;
    }
    return text.empty() ? "none" : text;
}

// The largest texture: what the dictionary's sizes are made of.
std::string Largest(const Dictionary& d) {
    const Raster* largest = nullptr;
    for (const Raster& r : d.rasters) {
        if (largest == nullptr || r.memory > largest->memory) largest = &r;
    }
    if (largest == nullptr) return "";
    return std::to_string(largest->width) + "x" + std::to_string(largest->height);
}

int Report(const std::string& folder, bool each) {
    std::vector<std::filesystem::path> files;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".txd") files.push_back(entry.path());
    }
    if (failure) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), failure.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    int problems = 0;
    uint64_t totalFile = 0, totalMemory = 0;
    size_t totalTextures = 0;
    std::printf("%s\n\n| dictionary | file bytes | textures | formats | largest | texture memory |\n"
                "|---|---:|---:|---|---|---:|\n",
                folder.c_str());
    std::vector<Dictionary> dictionaries;
    for (const auto& path : files) {
        Dictionary d = Walk(path);
        bool declared = false;
        for (const Raster& r : d.rasters) declared = declared || r.fromDeclared;
        std::printf("| %s | %s | %zu | %s | %s | %s%s |\n", d.file.c_str(), Size(d.fileBytes).c_str(), d.rasters.size(),
                    Formats(d).c_str(), Largest(d).c_str(), Size(d.Memory()).c_str(),
                    declared ? " (partly as declared: unknown format)" : "");
        if (!d.error.empty()) {
            std::fprintf(stderr, "%s: %s\n", d.file.c_str(), d.error.c_str());
            ++problems;
        }
        totalFile += d.fileBytes;
        totalMemory += d.Memory();
        totalTextures += d.rasters.size();
        dictionaries.push_back(std::move(d));
    }
    std::printf("| **all %zu** | **%s** | %zu | | | **%s** |\n\n", files.size(), Size(totalFile).c_str(), totalTextures,
                Size(totalMemory).c_str());
    std::printf("in all: %.2f MB (%.2f MiB) on disk, %.2f MB (%.2f MiB) of texture memory\n\n", totalFile / 1e6,
                totalFile / 1048576.0, totalMemory / 1e6, totalMemory / 1048576.0);
    if (each) {
        std::printf("| dictionary | texture | size | levels | format | memory |\n|---|---|---|---:|---|---:|\n");
        for (const Dictionary& d : dictionaries) {
            for (const Raster& r : d.rasters) {
                std::printf("| %s | %s | %ux%u | %u | %s | %llu |\n", d.file.c_str(), r.name.c_str(), r.width, r.height,
                            r.levels, r.format.name, static_cast<unsigned long long>(r.memory));
            }
        }
        std::printf("\n");
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    bool each = false;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--each") == 0) {
            each = true;
        } else {
            folders.push_back(argv[i]);
        }
    }
    if (folders.empty()) {
        std::fprintf(stderr, "usage: %s [--each] FOLDER...\n", argv[0]);
        return 2;
    }
    int problems = 0;
    for (const std::string& folder : folders) problems += Report(folder, each);
    return problems == 0 ? 0 : 1;
}
