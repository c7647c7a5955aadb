// What the preview checks before it runs a session, so that a bad input ends
// with one clear line instead of a crash half way, and what it warns about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace preview {

// Each returns "" or what is wrong, as one line.

// WIDTHxHEIGHT, digits only, 64x64 to 7680x4320.
std::string ParseSize(const std::string& text, int& width, int& height);
constexpr int kMinSide = 64, kMaxWidth = 7680, kMaxHeight = 4320;

// A regular file that can be read.
std::string CheckReadableFile(const std::string& path, const char* what);

// A TrueType or OpenType font file.
std::string CheckFont(const std::string& path);

// The script file's text, at most kMaxScriptBytes.
std::string ReadScript(const std::string& path, std::string& text);
constexpr size_t kMaxScriptBytes = 64u << 20;

// A folder holding every dictionary the plug-in loads, each one readable.
std::string CheckDataFolder(const std::string& folder);

// Makes the folder (and its parents) if need be and checks that a file can be
// written there.
std::string PrepareOutputFolder(const std::string& folder);

// Removes the frame-NNN.png files numbered above `frames` that an earlier, longer
// run left in the output folder, so that every frame there is from this run;
// returns how many went. Other files are left alone.
int RemoveOlderFrames(const std::string& folder, int frames);

// Every Radar.ini value the plug-in will not use as written, from the plug-in's
// own reading of the file, and every line that reading cannot see (an unknown
// key, a line outside [MAIN], a key given twice). `key` names the layout key a
// warning concerns ("" for the file as a whole); every text names it too.
struct LayoutWarning {
    std::string key;
    std::string text;
};
std::vector<LayoutWarning> LayoutWarningsByKey(const std::string& dataFolder);
// The texts alone, in the same order.
std::vector<std::string> LayoutWarnings(const std::string& dataFolder);

// Every texture the plug-in looked up that its dictionary lacks, from the
// session's handles by "dictionary/name" (0: not found).
std::vector<std::string> TextureWarnings(const std::map<std::string, uint32_t>& handles);

}  // namespace preview
