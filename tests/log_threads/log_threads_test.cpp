// The log's producers and its one writer on real, concurrent threads, many
// times over, under ThreadSanitizer: hooks and workers set their marks, a later
// copy of the plug-in writes its record, and a widescreen plug-in patches the
// host on its first frame, while the log's thread writes lines, reads the
// copy's record, looks at the neighbours (enough lines to overflow the buffer)
// and moves the black ring that the host's drawing thread draws every frame.
// Every run must give each line once, whole, in its place, with no report; the
// writer must wake only for marks and then end. The shim's events order
// nothing, so each read that a mark or a record's complete word does not order
// is reported in every run.
//   log_threads_tsan [RUNS] [FOLDER]
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "copies/copies.h"
#include "core/data_folder.h"
#include "core/log.h"
#include "core/log_file.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "log_and_watch/log_and_watch.h"
#include "patch/patch.h"
#include "textures/textures.h"
#include "veldrane_version.h"
#include "windows_shim.h"

bool LaterCopyStandsDown(HMODULE self);  // later_copy.cpp

// Stop at the first report, with ThreadSanitizer's own exit code.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:exitcode=66"; }

// What the texture load hook leaves for the log, as in the plug-in.
extern "C" {
volatile DictionaryOutcome DictionaryOutcomes[PluginTxdCount] = {};
DictionaryCheck DictionaryChecks[PluginTxdCount] = {};
volatile uint64_t DictionaryLacks[PluginTxdCount] = {};
}
TxdLoad PluginTxds[PluginTxdCount] = {
    {"nheal", "Veldrane\\health.txd"}, {"armor", "Veldrane\\armour.txd"}, {"wnted", "Veldrane\\wanted.txd"},
    {"rings", "Veldrane\\misc.txd"},   {"weapn", "Veldrane\\weapon.txd"}, {"about", "Veldrane\\about.txd"},
};
void LogDictionaryDamage(LogLine& line, const DictionaryCheck&) { line.Text("it is damaged"); }
const char* DictionaryTextureName(int, int index) { return index == 0 ? "first" : "second"; }
// No older copy runs here, so the log's thread never puts a HUD path back nor
// stops the workers; the harness has neither the texture store nor the workers.
bool KeepOlderHudTxdLoadable(const char*, const char*) { return false; }
const char* GamePathNow(const char* name, char (&)[DataPathSize]) { return name; }
void StopWorkers() {}

namespace {

using host::At;

const char* const ThreadNames[ThreadMarkCount] = {"RingSegmentThread", "MoneyThread",    "VitalsThread",
                                                  "DamageThread",      "WantedThread",   "WeaponThread",
                                                  "HudStateThread",    "PhoneThread",    "AboutThread"};

// Start-up's layout cells beyond the radar's own, each a float operand in host
// code; the widescreen plug-in doubles every one, so that the first look's
// lines overflow the log's buffer.
constexpr int LayoutCells = 80;
constexpr uint32_t LayoutSite(int i) { return 0x700000 + 16 * i; }
constexpr float LayoutValue(int i) { return 0.5f * static_cast<float>(i); }
constexpr uint32_t HostCells = 0x858000;  // the host's own radar values, where the operands point at load
const float RadarAtLoad[4] = {40.0f, 104.0f, 94.0f, 76.0f};  // left, top, width, height
const uint32_t RadarSites[4] = {host::RadarMapLeft, host::RadarMapTop, host::RadarMapWidth, host::RadarMapHeight};
// The widescreen plug-in's factor: everything across drawn at three quarters.
constexpr uint32_t WidescreenFactor = static_cast<uint32_t>(shim::NeighbourStart);
constexpr float WidescreenAcross = host::GameHorizontalFactor * 0.75f;

// The host's image as it is at load: the factors, the operands that load them,
// the radar's values.
void HostAtLoad() {
    memset(reinterpret_cast<void*>(shim::HostImageStart), 0, shim::HostImageSize);
    At<float>(host::HorizontalFactor) = host::GameHorizontalFactor;
    At<float>(host::VerticalFactor) = host::GameVerticalFactor;
    At<float>(host::SpriteMargin) = 2.0f;
    At<float>(host::SpriteSizeFactor) = 1.0f;
    for (uint32_t site : host::FactorAcrossOperands) At<uint32_t>(site) = host::HorizontalFactor;
    for (uint32_t site : host::FactorUpDownOperands) At<uint32_t>(site) = host::VerticalFactor;
    for (int i = 0; i < 4; ++i) {
        At<float>(HostCells + 4 * i) = RadarAtLoad[i];
        At<uint32_t>(RadarSites[i]) = HostCells + 4 * i;
    }
    for (int i = 0; i < LayoutCells; ++i) At<uint32_t>(LayoutSite(i)) = HostCells + 64;
}

// A widescreen fix on the host's first frame, before the radar is drawn: its own
// factor for everything across, and new values in every layout cell of ours.
void WidescreenPatches() {
    At<float>(WidescreenFactor) = WidescreenAcross;
    for (uint32_t site : host::FactorAcrossOperands) At<uint32_t>(site) = WidescreenFactor;
    for (int i = 0; i < LayoutCells; ++i) At<float>(At<uint32_t>(LayoutSite(i))) = 2.0f * LayoutValue(i);
}

std::string Finished(LogLine& line) {
    uint32_t length = 0;
    const char* text = line.Finished(&length);
    return std::string(text, length - 2);
}

// What the log's thread writes after start-up, in groups whose lines keep their order.
struct Expected {
    std::vector<std::string> marks;  // each once, in any order
    std::vector<std::string> dictionaries, copies, firstLook, secondLook;
};

Expected ExpectedLines() {
    Expected e;
    for (const char* name : ThreadNames) e.marks.push_back(std::string("thread ") + name + " started");
    for (const char* hook : {"StatusDrawHook first entered from 58AA2A", "AmmoTextHook first entered from 58EC28",
                             "AmmoCaptureTwoHook first entered from 58944D", "AmmoCaptureOneHook first entered from 58947B",
                             "TextureLoadHook first entered from 5BD765"}) {
        e.marks.push_back(std::string("hook ") + hook);
    }
    for (const TxdLoad& txd : PluginTxds) e.dictionaries.push_back(std::string("dictionary ") + txd.path + " loaded, lacks second");
    e.copies = {"another copy of Veldrane stood down (patched nothing, started no thread): version \"1.0.3\" from "
                "C:\\GAME\\scripts\\Veldrane.asi",
                "this copy runs: version \"" VELDRANE_VERSION "\" from C:\\GAME\\Veldrane.asi; keep only one copy"};
    for (int i = 0; i < LayoutCells; ++i) {
        LogLine line;
        line.Text("code ").Hex(LayoutSite(i), 6).Text(": Veldrane's value now ").Float(2.0f * LayoutValue(i)).Text(" (was ")
            .Float(LayoutValue(i)).Text("): another plug-in changed what Veldrane wrote");
        if (i != 0) e.firstLook.push_back(Finished(line));  // 0 doubled is 0
    }
    for (uint32_t site : host::FactorAcrossOperands) {
        LogLine line;
        line.Text("code ").Hex(site, 6).Text(": multiplier now points into widescreen.asi: another plug-in scales ")
            .Text(site < host::RadarCodeEnd ? "the radar" : "the HUD").Text(" across by 0,75");
        e.firstLook.push_back(Finished(line));
    }
    e.secondLook.push_back("other plug-ins changed nothing since");
    return e;
}

void* Writer(void*) {
    LogAndWatchThread(nullptr);
    return nullptr;
}

std::vector<std::string> FileLines(const std::string& path, std::string* problem) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        if (end == std::string::npos) {
            *problem = "a torn last line: " + log.substr(at);
            break;
        }
        lines.push_back(log.substr(at, end - at));
        if (lines.back().find_first_of("\r\n") != std::string::npos) *problem = "a torn line: " + lines.back();
        at = end + 2;
    }
    return lines;
}

bool LogHolds(const std::string& path, const std::string& line) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(line + "\r\n") != std::string::npos;
}

// The block that begins with `first`, as many lines as `block`, found after `from`.
std::string BlockInPlace(const std::vector<std::string>& lines, size_t from, const std::vector<std::string>& block,
                         const char* what, size_t* at) {
    size_t i = from;
    while (i < lines.size() && lines[i] != block[0]) ++i;
    if (i == lines.size()) return std::string(what) + " missing: " + block[0];
    for (size_t n = 0; n < block.size(); ++n) {
        if (i + n >= lines.size() || lines[i + n] != block[n]) {
            return std::string(what) + " interleaved or out of order at: " + (i + n < lines.size() ? lines[i + n] : "the end");
        }
    }
    *at = i;
    return "";
}

// One start: start-up on this thread, then the log's thread and the producers at
// once. Returns what is wrong with the file, or "".
std::string RunOnce(unsigned seed, const std::string& path) {
    HostAtLoad();
    LogFile = shim::OpenForWriting(path.c_str());
    if (LogFile == INVALID_HANDLE_VALUE) return "cannot write " + path;
    LogFlusher = FlushLog;
    for (int i = 0; i < 5; ++i) LogLine().Text("start-up line ").Decimal(i).End();
    if (StandDownForFirstCopy(shim::FirstCopy())) return "the first copy stood down";
    for (int i = 0; i < 4; ++i) PatchFloatConst(RadarSites[i], RadarAtLoad[i]);
    for (int i = 0; i < LayoutCells; ++i) PatchFloatConst(LayoutSite(i), LayoutValue(i));
    NoteLayoutAtStart();
    const float ringAtStart[4] = {BlackRingX, BlackRingY, BlackRingWidth, BlackRingHeight};
    LogWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LogLine().Text("start-up done").End();
    FlushLog();
    std::string problem;
    const std::vector<std::string> startUp = FileLines(path, &problem);
    const Expected expected = ExpectedLines();

    pthread_t writer;
    pthread_create(&writer, nullptr, Writer, nullptr);
    std::mt19937 random(seed);
    auto pause = [](unsigned microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); };
    std::vector<std::thread> producers;
    for (int i = 0; i < ThreadMarkCount; ++i) {
        const unsigned delay = random() % 400;
        producers.emplace_back([=] {
            pause(delay);
            MarkThreadStarted(static_cast<ThreadMark>(i));
        });
    }
    // The host's drawing thread: the dictionaries, then frame after frame,
    // each entering the hooks and drawing the black ring where it is now.
    std::atomic<bool> drawing{true};
    std::set<float> drawn[4];
    const unsigned firstFrame = random() % 400;
    std::thread host([&, firstFrame] {
        for (int i = 0; i < PluginTxdCount; ++i) {
            DictionaryOutcomes[i] = DictionaryOutcome::Loaded;
            DictionaryLacks[i] = 2;
        }
        MarkHookEntered(TextureLoadMark);
        pause(firstFrame);
        WidescreenPatches();
        while (drawing) {
            MarkHookEntered(StatusDrawMark);
            const float ring[4] = {LoadRingValue(BlackRingX), LoadRingValue(BlackRingY), LoadRingValue(BlackRingWidth),
                                   LoadRingValue(BlackRingHeight)};
            for (int i = 0; i < 4; ++i) drawn[i].insert(ring[i]);
            MarkHookEntered(AmmoTextMark);
            pause(50);
        }
    });
    // A later copy stands down before the capture hook is first entered, and the
    // last mark waits until the log has named that copy: no mark then orders the
    // copy's record for the log's thread, only the record's own complete word.
    // (A relaxed flag, like the events, orders nothing.)
    const unsigned copyDelay = random() % 400;
    std::atomic<int> laterCopy{0};  // 1 stood down, 2 ran
    producers.emplace_back([&, copyDelay] {
        pause(copyDelay);
        laterCopy.store(LaterCopyStandsDown(shim::LaterCopy()) ? 1 : 2, std::memory_order_relaxed);
    });
    const unsigned captureDelay = random() % 400;
    producers.emplace_back([&, captureDelay] {
        pause(captureDelay);
        while (laterCopy.load(std::memory_order_relaxed) == 0) sched_yield();
        MarkHookEntered(AmmoCaptureTwoMark);
    });
    for (std::thread& t : producers) t.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!LogHolds(path, expected.copies[1]) && std::chrono::steady_clock::now() < deadline) pause(100);
    // The last mark the log waits for; the writer must then end by itself.
    MarkHookEntered(AmmoCaptureOneMark);
    pthread_join(writer, nullptr);
    drawing = false;
    host.join();

    if (!problem.empty()) return "start-up's part of the log: " + problem;
    if (laterCopy != 1) return "the later copy did not stand down";
    const std::vector<std::string> lines = FileLines(path, &problem);
    if (!problem.empty()) return problem;
    for (size_t i = 0; i < startUp.size(); ++i) {
        if (i >= lines.size() || lines[i] != startUp[i]) return "start-up's line " + std::to_string(i) + " out of place";
    }
    const std::vector<std::string> after(lines.begin() + static_cast<long>(startUp.size()), lines.end());
    // The ring as the host drew it last, and as the looks say they moved it.
    const float ringNow[4] = {BlackRingX, BlackRingY, BlackRingWidth, BlackRingHeight};
    for (int i = 0; i < 4; ++i) {
        for (float value : drawn[i]) {
            if (value != ringAtStart[i] && value != ringNow[i]) return "the host drew the black ring at a value no one set";
        }
        if (drawn[i].count(ringNow[i]) == 0) return "the host never drew the black ring where the watch moved it";
    }
    LogLine ringLine;
    ringLine.Text(": now ").Float(ringNow[0]).Text(" ").Float(ringNow[1]).Text(" ").Float(ringNow[2]).Text(" ").Float(ringNow[3]);
    const std::string ringNowText = Finished(ringLine);
    std::string followed;
    for (const std::string& line : after) {
        if (line.rfind("black ring follows the radar: radar scaled 0,75 by 1, moved ", 0) == 0) followed = line;
    }
    if (followed.size() < ringNowText.size() || followed.compare(followed.size() - ringNowText.size(), std::string::npos, ringNowText) != 0) {
        return "the black ring's line does not say where the host draws it: " + followed;
    }
    Expected looks = expected;
    looks.firstLook.push_back(followed);
    looks.secondLook.push_back(followed);

    std::map<std::string, int> count;
    for (const std::string& line : after) ++count[line];
    size_t listed = 0;
    for (const auto* group : {&looks.marks, &looks.dictionaries, &looks.copies, &looks.firstLook, &looks.secondLook}) {
        for (const std::string& line : *group) {
            const int wanted = &line == &looks.firstLook.back() || &line == &looks.secondLook.back() ? 2 : 1;
            if (count[line] != wanted) return "\"" + line + "\" written " + std::to_string(count[line]) + " times";
            ++listed;
        }
    }
    if (after.size() != listed) return std::to_string(after.size() - listed) + " lines no one wrote";
    // The first look may come before the first frame's line: the log's thread
    // looks as soon as it sees the mark, and writes the line at its next pass.
    size_t hook = 0, dictionaries = 0, first = 0, second = 0, copies = 0;
    for (std::string e : {BlockInPlace(after, 0, {"hook TextureLoadHook first entered from 5BD765"}, "the texture hook", &hook),
                          BlockInPlace(after, 0, looks.copies, "the copies' lines", &copies)}) {
        if (!e.empty()) return e;
    }
    if (std::string e = BlockInPlace(after, hook, looks.dictionaries, "the dictionaries", &dictionaries); !e.empty()) return e;
    if (dictionaries != hook + 1) return "the dictionaries do not follow their hook";
    if (std::string e = BlockInPlace(after, first, looks.firstLook, "the first look", &first); !e.empty()) return e;
    if (std::string e = BlockInPlace(after, first + looks.firstLook.size(), looks.secondLook, "the second look", &second);
        !e.empty()) {
        return e;
    }
    // One wake-up per mark at most (two threads entering a hook at once may both wake it).
    if (shim::WaitsReturned() > 2 * (int{ThreadMarkCount} + int{HookMarkCount} + 1)) {
        return "the log's thread woke " + std::to_string(shim::WaitsReturned()) + " times";
    }
    return "";
}

// Without a log, the reason goes to the debugger's output from the log's thread, once.
std::string ReasonSaidOnce() {
    HostAtLoad();
    SkipLog("it is a link");
    if (!shim::DebugText().empty()) return "the reason was said inside start-up";
    LogWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pthread_t writer;
    pthread_create(&writer, nullptr, Writer, nullptr);
    std::thread host([] { MarkHookEntered(StatusDrawMark); });
    host.join();
    pthread_join(writer, nullptr);
    const std::string said = shim::DebugText();
    if (said != "Veldrane: Veldrane\\Veldrane.log is not written: it is a link\r\n") return "the debugger heard: " + said;
    return "";
}

int InChild(const std::function<std::string()>& run) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const std::string problem = run();
        if (!problem.empty()) fprintf(stderr, "%s\n", problem.c_str());
        exit(problem.empty() ? 0 : 1);  // exit, not _exit: ThreadSanitizer reports at exit
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? atoi(argv[1]) : 200;
    const std::string folder = argc > 2 ? argv[2] : ".";
    if (!shim::MapHostMemory()) {
        fprintf(stderr, "the host's image cannot be mapped at its own address\n");
        return 1;
    }
    int failures = 0;
    for (int run = 0; run < runs && failures == 0; ++run) {
        const int status = InChild([&] { return RunOnce(static_cast<unsigned>(run), folder + "/log_threads.log"); });
        if (status != 0) {
            fprintf(stderr, "run %d failed (%s)\n", run, status == 66 ? "ThreadSanitizer report" : "see above");
            ++failures;
        }
    }
    if (failures == 0 && InChild(ReasonSaidOnce) != 0) ++failures;
    printf("%d runs of the log's producers and writer: %s\n", runs, failures == 0 ? "every line once and whole, no report" : "FAILED");
    return failures == 0 ? 0 : 1;
}
