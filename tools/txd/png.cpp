#include "png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "utf8_path.h"

namespace txd {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = "cannot open '" + path + "'";
        return false;
    }
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        error = "'" + path + "' is too large to read";
        return false;
    }
    if (in.bad()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

bool LoadPng(const std::string& path, Texture& out, std::string& error) {
    out = {};
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, bytes, error)) return false;
    if (bytes.size() < sizeof kPngSignature ||
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
        error = "'" + path + "' is not a PNG file";
        return false;
    }
    if (bytes.size() > INT_MAX) {
        error = "'" + path + "' is too large";
        return false;
    }
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Checked before decoding so a huge header cannot make stb allocate gigabytes.
    if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels)) {
        error = "'" + path + "': cannot decode PNG (" + stbi_failure_reason() + ")";
        return false;
    }
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
        error = "'" + path + "': " + std::to_string(w) + "x" + std::to_string(h) +
                " is too large (at most 65535 on each side)";
        return false;
    }
    uint8_t* pixels = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
    if (pixels == nullptr) {
        error = "'" + path + "': cannot decode PNG (" + stbi_failure_reason() + ")";
        return false;
    }
    try {
        out.rgba.assign(pixels,
                        pixels + size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
        stbi_image_free(pixels);
        error = "'" + path + "': out of memory";
        return false;
    }
    stbi_image_free(pixels);
    out.width = static_cast<uint16_t>(w);
    out.height = static_cast<uint16_t>(h);
    return true;
}

bool SavePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                 std::string& error) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        error = "'" + path + "': nothing to save (" + std::to_string(width) + "x" +
                std::to_string(height) + ")";
        return false;
    }
    // stb_image_write sizes its buffers with int arithmetic.
    if ((uint64_t{4} * static_cast<uint64_t>(width) + 1) * static_cast<uint64_t>(height) >
        INT_MAX / 2) {
        error = "'" + path + "': " + std::to_string(width) + "x" + std::to_string(height) +
                " is too large to encode";
        return false;
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 4, rgba, width * 4)) {
        error = "'" + path + "': cannot encode PNG";
        return false;
    }
    const std::filesystem::path target = PathFromUtf8(path);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot create '" + path + "'";
        return false;
    }
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    file.close();
    if (!file) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool SavePng(const std::string& path, const Texture& t, std::string& error) {
    if (t.rgba.size() != size_t{4} * t.width * t.height) {
        error = "'" + path + "': the pixel buffer does not match " + std::to_string(t.width) + "x" +
                std::to_string(t.height);
        return false;
    }
    return SavePngRgba(path, t.width, t.height, t.rgba.data(), error);
}

}  // namespace txd
