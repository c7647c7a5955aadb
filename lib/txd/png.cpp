#include "png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <vector>

#include "utf8_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace txd {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

#ifdef _WIN32
int OpenNew(const std::filesystem::path& p) {
    return _wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
           static_cast<int>(bytes.size());
}
bool CloseFile(int fd) { return _close(fd) == 0; }
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
int OpenNew(const std::filesystem::path& p) {
    // O_EXCL fails on any existing name, a symbolic link included, dangling or not.
    return open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
bool CloseFile(int fd) { return close(fd) == 0; }
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

// The system's reason for a failed write, in the words a player knows.
std::string WriteReason(int why) {
    if (why == ENOSPC) return "the disk is full";
    return why != 0 ? std::strerror(why) : "an unknown error";
}

// Creates `target` (which must not exist) and writes `bytes` to it; on failure nothing is left
// and `why` holds the system's error number.
bool WriteNewFile(const std::filesystem::path& target, const std::string& shown,
                  const std::vector<uint8_t>& bytes, std::string& error, int& why) {
    const int fd = OpenNew(target);
    if (fd < 0) {
        why = errno;
        error = why == EEXIST ? "'" + shown + "' already exists"
                              : "cannot create '" + shown + "': " + WriteReason(why);
        return false;
    }
    errno = 0;
    bool written = WriteAll(fd, bytes);
    why = errno;
    if (!CloseFile(fd) && written) {
        written = false;
        why = errno;
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        error = "cannot write '" + shown + "': " + WriteReason(why);
        return false;
    }
    return true;
}

// Why a PNG file stb cannot read is damaged, from its chunks (each a length, a
// type, the data and a CRC-32 of type and data, up to the end chunk IEND); "" when
// they are whole, and the damage is in what they hold.
std::string ChunkDamage(const std::vector<uint8_t>& bytes) {
    const auto word = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    for (size_t at = sizeof kPngSignature;;) {
        if (at == bytes.size()) return "the file is cut short: it ends before its end chunk (IEND)";
        const size_t left = bytes.size() - at;
        if (left < 12 || left - 12 < word(at)) return "the file is cut short: it ends inside a chunk";
        const size_t length = word(at);
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = at + 4; i < at + 8 + length; ++i) {
            crc ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (~crc != word(at + 8 + length)) return "the file is damaged: its chunk '" + type + "' fails its check";
        if (type == "IEND") return "";
        at += 12 + length;
    }
}

// The reason stb gives, else that of the chunks.
std::string DecodeFailure(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string damage = ChunkDamage(bytes);
    if (!damage.empty()) return "'" + path + "': " + damage;
    const char* reason = stbi_failure_reason();
    return "'" + path + "': cannot decode PNG (" + (reason != nullptr && *reason != 0 ? reason : "damaged picture data") +
           ")";
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, Existing existing,
               std::string& error) {
    const std::filesystem::path target = PathFromUtf8(path);
    int why = 0;
    if (existing == Existing::kRefuse) return WriteNewFile(target, path, bytes, error, why);
    if (existing == Existing::kReplace) {
        std::error_code ec;
        const auto there = std::filesystem::symlink_status(target, ec);
        if (std::filesystem::is_directory(there)) {
            error = "'" + path + "' is a folder";
            return false;
        }
        const std::string kept = std::filesystem::exists(there) ? "; the old file is left as it was" : "";
        // A fresh name beside the target, so the rename stays within one folder.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path temporary = target;
            temporary += PathFromUtf8(".new" + std::to_string(attempt));
            std::string ignored;
            if (!WriteNewFile(temporary, path, bytes, ignored, why)) {
                if (why == EEXIST) continue;
                error = "cannot write '" + path + "': " + WriteReason(why) + kept;
                return false;
            }
            if (!RenameOver(temporary, target)) {
                std::filesystem::remove(temporary, ec);
                error = "cannot replace '" + path + "'" + kept;
                return false;
            }
            return true;
        }
        error = "cannot create a file beside '" + path + "'";
        return false;
    }
    return WriteBytes(path, bytes, error);
}

bool LoadPng(const std::string& path, Texture& out, std::string& error, int maxSide) {
    out = {};
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, bytes, error)) return false;
    return DecodePng(bytes, path, out, error, maxSide);
}

bool DecodePng(const std::vector<uint8_t>& bytes, const std::string& name, Texture& out, std::string& error,
               int maxSide) {
    out = {};
    const std::string shown = "'" + name + "'";
    if (bytes.size() < sizeof kPngSignature ||
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
        error = shown + " is not a PNG file";
        return false;
    }
    if (bytes.size() > INT_MAX) {
        error = shown + " is too large";
        return false;
    }
    maxSide = std::min(maxSide, 0xFFFF);
    // The size in the header first: stb reports a header too large to decode as
    // an "unknown image type", having tried every other format after PNG.
    static const uint8_t Ihdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 8, Ihdr, 8) == 0) {
        const auto word = [&](size_t at) {
            return uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 | uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
        };
        const uint64_t w = word(16), h = word(20);
        if (w > static_cast<uint64_t>(maxSide) || h > static_cast<uint64_t>(maxSide)) {
            error = shown + ": " + std::to_string(w) + "x" + std::to_string(h) + " is too large (at most " +
                    std::to_string(maxSide) + " on each side)";
            return false;
        }
    }
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Checked before decoding so a huge header cannot make stb allocate gigabytes.
    if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels)) {
        error = DecodeFailure(name, bytes);
        return false;
    }
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
        error = shown + ": " + std::to_string(w) + "x" + std::to_string(h) + " is too large (at most " +
                std::to_string(maxSide) + " on each side)";
        return false;
    }
    uint8_t* pixels = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
    if (pixels == nullptr) {
        error = DecodeFailure(name, bytes);
        return false;
    }
    try {
        out.rgba.assign(pixels,
                        pixels + size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
        stbi_image_free(pixels);
        error = shown + ": out of memory";
        return false;
    }
    stbi_image_free(pixels);
    out.width = static_cast<uint16_t>(w);
    out.height = static_cast<uint16_t>(h);
    return true;
}

bool SavePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                 std::string& error, Existing existing) {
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
    return SaveBytes(path, png, existing, error);
}

bool SavePng(const std::string& path, const Texture& t, std::string& error, Existing existing) {
    if (t.rgba.size() != size_t{4} * t.width * t.height) {
        error = "'" + path + "': the pixel buffer does not match " + std::to_string(t.width) + "x" +
                std::to_string(t.height);
        return false;
    }
    return SavePngRgba(path, t.width, t.height, t.rgba.data(), error, existing);
}

}  // namespace txd
