// The judge of the Wine session: runs the built-in session in the simulated
// host on the virtual clock and compares its labelled frames with the trace the
// stand-in gta_sa.exe wrote under Wine, at the script's quiet points only.
//
// A labelled frame is a quiet point when the simulator draws the same frame
// QuietMs before it and, where the script leaves time for it, QuietMs after it,
// and the same again with the whole script started a little later, so that it
// meets the workers' polling loops at other phases, and with every Sleep lasting
// longer than asked, as the real clock's do (the workers time several things by
// counting their loops): the real clock's jitter then cannot change what is drawn.
// Those frames must match whole. At the other labels, Wine must draw every line
// (sprite, text, ring, operands) that all the variants draw, and nothing that
// none of them draws.
//
//   sim_trace ASI DATA_FOLDER WINE_TRACE SIMULATOR_TRACE_OUT
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "session.h"

namespace {

constexpr int QuietMs = 200;
struct Variant {
    int scriptOffsetMs;  // added to where the script starts under Wine
    uint32_t sleepOverrunUs;
};
// The first is the session as Wine ran it, the one Wine must match.
constexpr Variant Variants[] = {{0, 0}, {60, 0}, {120, 0}, {180, 0}, {0, 8000}, {0, 16000}, {90, 16000}};
const char* const Early = " (before)";
const char* const Late = " (after)";

struct Line {
    std::string command, rest, text;
};

std::vector<Line> Parse(const std::string& script) {
    std::vector<Line> lines;
    std::istringstream in(script);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        Line line;
        words >> line.command;
        if (line.command.empty() || line.command[0] == '#') continue;
        std::getline(words >> std::ws, line.rest);
        line.text = text;
        lines.push_back(line);
    }
    return lines;
}

// Each labelled frame drawn also QuietMs before and after, without moving anything else in time.
std::string WithNeighbours(const std::string& script) {
    std::vector<Line> lines = Parse(script);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].command != "frame") {
            out += lines[i].command + " " + lines[i].rest + "\n";
            continue;
        }
        const std::string& label = lines[i].rest;
        // Where the preceding wait is long enough, it gives up its last QuietMs.
        const size_t waitEnd = out.rfind("wait ");
        const size_t lastLine = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
        const size_t lastStart = lastLine == std::string::npos ? 0 : lastLine + 1;
        if (waitEnd == lastStart && std::stoi(out.substr(waitEnd + 5)) >= QuietMs) {
            const int wait = std::stoi(out.substr(waitEnd + 5));
            out = out.substr(0, lastStart) + "wait " + std::to_string(wait - QuietMs) + "\nframe " + label + Early +
                  "\nwait " + std::to_string(QuietMs) + "\n";
        }
        out += "frame " + label + "\n";
        if (i + 1 < lines.size() && lines[i + 1].command == "wait" && std::stoi(lines[i + 1].rest) >= QuietMs) {
            out += "wait " + std::to_string(QuietMs) + "\nframe " + label + Late + "\n";
            lines[i + 1].rest = std::to_string(std::stoi(lines[i + 1].rest) - QuietMs);
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream in(block);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

// "# script started N ms after the attach"
int ScriptStart(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    int ms = 0;
    return std::sscanf(line.c_str(), "# script started %d ms", &ms) == 1 ? ms : 300;
}

std::map<std::string, std::string> ReadTrace(const std::string& path, std::vector<std::string>& order) {
    std::map<std::string, std::string> blocks;
    std::ifstream in(path, std::ios::binary);
    std::string line, label;
    while (std::getline(in, line)) {
        if (line.rfind("frame ", 0) == 0) {
            label = line.substr(6);
            order.push_back(label);
            blocks[label] = "";
        } else if (!label.empty()) {
            blocks[label] += line + "\n";
        }
    }
    return blocks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: sim_trace ASI DATA_FOLDER WINE_TRACE SIMULATOR_TRACE_OUT\n");
        return 2;
    }
    // The simulated session starts its script 300 ms after the attach; Wine's start may be later.
    std::vector<std::string> wineOrder;
    const std::map<std::string, std::string> wine = ReadTrace(argv[3], wineOrder);
    const int wineStart = std::max(ScriptStart(argv[3]), 300);
    // Every variant's frames by label; the plain run (offset 0) is what Wine must match.
    std::map<std::string, std::string> sim;
    std::map<std::string, std::vector<std::string>> neighbours;  // the same label in the other variants
    std::vector<std::string> labels;
    const std::string variantTrace = std::string(argv[4]) + ".variant";
    for (const Variant& variant : Variants) {
        // Each variant in a process of its own: the simulated host and the
        // plug-in's threads live as long as the process, as the game's do.
        const pid_t child = fork();
        if (child == 0) {
            sim::SetSleepOverrun(variant.sleepOverrunUs);
            session::Options options;
            options.asiPath = argv[1];
            options.dataFolder = argv[2];
            // The wait goes after the built-in session's first command, `start attach`.
            std::string script = WithNeighbours(session::DefaultScript());
            if (script.rfind("start attach\n", 0) != 0) {
                std::fprintf(stderr, "the built-in session does not begin with start attach\n");
                _exit(1);
            }
            options.script = script.insert(13, "wait " + std::to_string(wineStart - 300 + variant.scriptOffsetMs) + "\n");
            options.startFromDefaults = false;
            const session::Result result = session::Run(options);
            if (!result.error.empty()) {
                std::fprintf(stderr, "the simulator's session failed: %s\n", result.error.c_str());
                _exit(1);
            }
            std::ofstream trace(variantTrace, std::ios::binary);
            for (const session::Moment& m : result.moments) trace << session::Trace(m);
            trace.close();
            _exit(trace ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "a simulated session did not finish\n");
            return 1;
        }
        std::vector<std::string> order;
        const std::map<std::string, std::string> frames = ReadTrace(variantTrace, order);
        for (const std::string& heading : order) {
            const std::string trace = frames.at(heading);
            std::string label = heading;
            bool neighbour = false;
            for (const char* suffix : {Early, Late}) {
                const size_t at = label.find(suffix);
                if (at != std::string::npos) {
                    label = label.substr(0, at);
                    neighbour = true;
                }
            }
            const bool plain = &variant == &Variants[0];
            if (plain && !neighbour) {
                labels.push_back(label);
                sim[label] = trace;
            }
            if (!plain || neighbour) neighbours[label].push_back(trace);
        }
    }
    std::remove(variantTrace.c_str());
    std::ofstream out(argv[4], std::ios::binary);
    int exact = 0, linewise = 0, differing = 0;
    for (const std::string& label : labels) {
        bool quiet = !neighbours[label].empty();
        for (const std::string& other : neighbours[label]) quiet = quiet && other == sim[label];
        out << "frame " << label << (quiet ? "" : "  [moves with the clock's jitter: compared line by line]") << "\n"
            << sim[label];
        const auto found = wine.find(label);
        if (found == wine.end()) {
            std::printf("missing under Wine: %s\n", label.c_str());
            ++differing;
            continue;
        }
        if (quiet) {
            ++exact;
            if (found->second != sim[label]) {
                ++differing;
                std::printf("differs at a quiet point: %s\n--- simulator\n%s--- Wine\n%s", label.c_str(),
                            sim[label].c_str(), found->second.c_str());
            }
            continue;
        }
        // Elsewhere: what every variant draws, Wine draws too, and Wine draws nothing that none of them draws.
        ++linewise;
        const std::vector<std::string> wineLines = Lines(found->second);
        std::vector<std::string> every = Lines(sim[label]), some = every;
        for (const std::string& other : neighbours[label]) {
            const std::vector<std::string> lines = Lines(other);
            std::vector<std::string> kept;
            for (const std::string& line : every) {
                if (Holds(lines, line)) kept.push_back(line);
            }
            every = kept;
            for (const std::string& line : lines) {
                if (!Holds(some, line)) some.push_back(line);
            }
        }
        std::string problems;
        for (const std::string& line : every) {
            if (!Holds(wineLines, line)) problems += "  not drawn under Wine:" + line.substr(1) + "\n";
        }
        for (const std::string& line : wineLines) {
            if (!Holds(some, line)) problems += "  drawn only under Wine:" + line.substr(1) + "\n";
        }
        if (!problems.empty()) {
            ++differing;
            std::printf("differs: %s\n%s", label.c_str(), problems.c_str());
        }
    }
    std::printf("script started %d ms after the attach under Wine\n", wineStart);
    std::printf("%d labelled frames: %d quiet points compared whole, %d compared line by line; %d differing\n",
                static_cast<int>(labels.size()), exact, linewise, differing);
    return differing == 0 && exact > 0 ? 0 : 1;
}
