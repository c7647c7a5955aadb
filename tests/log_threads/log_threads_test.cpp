// The log's producers and its one writer on real, concurrent threads, many
// times over, under ThreadSanitizer: hooks and workers set their marks while the
// log's thread writes lines (and, here, a watcher's worth of lines that
// overflow the buffer). Every run must give each line once, whole, in its place,
// with no report; the writer must wake only for marks and then end.
//   log_threads_tsan [RUNS] [FOLDER]
#include <pthread.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/log_file.h"
#include "copies/copies.h"
#include "core/overlay_state.h"
#include "log_and_watch/log_and_watch.h"
#include "textures/textures.h"
#include "windows_shim.h"

// Stop at the first report, with ThreadSanitizer's own exit code.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:exitcode=66"; }

// What start-up and the texture load hook leave for the log, as in the plug-in.
extern "C" {
volatile uint8_t ShutdownFlag = 0;
volatile uint8_t SecondCopyFound = 0;
char SecondCopyPath[MAX_PATH + 1] = {};
volatile DictionaryOutcome DictionaryOutcomes[PluginTxdCount] = {};
DictionaryCheck DictionaryChecks[PluginTxdCount] = {};
volatile uint64_t DictionaryLacks[PluginTxdCount] = {};
}
// A later copy's record as the copies' check reads it on the log's thread: one
// producer fills it and sets a mark, the log's thread reads it once.
void LogOtherCopies() {
    static bool logged = false;
    if (logged || !MarkSet(SecondCopyFound)) return;
    logged = true;
    LogLine()
        .Text("second copy of Veldrane loaded from ")
        .Text(SecondCopyPath)
        .Text(": it stood down (patched nothing, started no thread); keep only one copy")
        .End();
}
TxdLoad PluginTxds[PluginTxdCount] = {
    {"nheal", "Veldrane\\health.txd"}, {"armor", "Veldrane\\armour.txd"}, {"wnted", "Veldrane\\wanted.txd"},
    {"rings", "Veldrane\\misc.txd"},   {"weapn", "Veldrane\\weapon.txd"}, {"about", "Veldrane\\about.txd"},
};
void LogDictionaryDamage(LogLine& line, const DictionaryCheck&) { line.Text("it is damaged"); }
const char* DictionaryTextureName(int, int index) { return index == 0 ? "first" : "second"; }

namespace {

constexpr int LookLines = 30;
std::atomic<int> Looks{0};

}  // namespace

// The watcher's part: many long lines, so that the buffer fills and is emptied
// from inside a line's end.
void LookAtNeighbours(bool first) {
    ++Looks;
    for (int i = 0; i < LookLines; ++i) {
        LogLine().Text(first ? "look first " : "look second ").Digits(i, 2).Text(" ").Text(std::string(130, 'x').c_str()).End();
    }
    FlushLog();
}
void NoteLayoutAtStart() {}

namespace {

const char* const ThreadNames[ThreadMarkCount] = {"RingSegmentThread", "MoneyThread",    "VitalsThread",
                                                  "DamageThread",      "WantedThread",   "WeaponThread",
                                                  "HudStateThread",    "PhoneThread",    "AboutThread"};

std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) lines.push_back("start-up line " + std::to_string(i));
    lines.push_back("start-up done");
    for (const char* name : ThreadNames) lines.push_back(std::string("thread ") + name + " started");
    for (const char* hook : {"StatusDrawHook first entered from 58AA2A", "AmmoTextHook first entered from 58EC28",
                             "AmmoCaptureTwoHook first entered from 58944D", "AmmoCaptureOneHook first entered from 58947B",
                             "TextureLoadHook first entered from 5BD765"}) {
        lines.push_back(std::string("hook ") + hook);
    }
    for (const TxdLoad& txd : PluginTxds) lines.push_back(std::string("dictionary ") + txd.path + " loaded, lacks second");
    lines.push_back("second copy of Veldrane loaded from C:\\GAME\\scripts\\Veldrane.asi: it stood down (patched nothing, "
                    "started no thread); keep only one copy");
    for (const char* look : {"look first ", "look second "}) {
        for (int i = 0; i < LookLines; ++i) {
            char number[4];
            snprintf(number, sizeof number, "%02d", i);
            lines.push_back(look + std::string(number) + " " + std::string(130, 'x'));
        }
    }
    return lines;
}

void* Writer(void*) {
    LogAndWatchThread(nullptr);
    return nullptr;
}

// One start: start-up's lines on this thread, then the log's thread and the
// producers at once. Returns what is wrong with the file, or "".
std::string RunOnce(unsigned seed, const std::string& path) {
    LogFile = shim::OpenForWriting(path.c_str());
    if (LogFile == INVALID_HANDLE_VALUE) return "cannot write " + path;
    LogFlusher = FlushLog;
    for (int i = 0; i < 5; ++i) LogLine().Text("start-up line ").Decimal(i).End();
    FlushLog();
    LogWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LogLine().Text("start-up done").End();
    FlushLog();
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
    // The host's drawing thread: the dictionaries, then a hook entered every frame.
    std::atomic<bool> drawing{true};
    const unsigned firstFrame = random() % 400;
    std::thread host([&, firstFrame] {
        for (int i = 0; i < PluginTxdCount; ++i) {
            DictionaryOutcomes[i] = DictionaryOutcome::Loaded;
            DictionaryLacks[i] = 2;
        }
        MarkHookEntered(TextureLoadMark);
        pause(firstFrame);
        while (drawing) {
            MarkHookEntered(StatusDrawMark);
            MarkHookEntered(AmmoTextMark);
            pause(50);
        }
    });
    const unsigned copyDelay = random() % 400;
    producers.emplace_back([=] {
        pause(copyDelay);
        strcpy(SecondCopyPath, "C:\\GAME\\scripts\\Veldrane.asi");
        SetMark(SecondCopyFound);
    });
    const unsigned captureDelay = random() % 400;
    producers.emplace_back([=] {
        pause(captureDelay);
        MarkHookEntered(AmmoCaptureTwoMark);
    });
    for (std::thread& t : producers) t.join();
    // The last mark the log waits for; the writer must then end by itself.
    MarkHookEntered(AmmoCaptureOneMark);
    pthread_join(writer, nullptr);
    drawing = false;
    host.join();

    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        if (end == std::string::npos) return "a torn last line: " + log.substr(at);
        lines.push_back(log.substr(at, end - at));
        if (lines.back().find_first_of("\r\n") != std::string::npos) return "a torn line: " + lines.back();
        at = end + 2;
    }
    std::map<std::string, int> count;
    for (const std::string& line : lines) ++count[line];
    const std::vector<std::string> expected = ExpectedLines();
    for (const std::string& line : expected) {
        if (count[line] != 1) return "\"" + line + "\" written " + std::to_string(count[line]) + " times";
    }
    if (lines.size() != expected.size()) return std::to_string(lines.size() - expected.size()) + " lines no one wrote";
    // Start-up's lines first, each look whole and in order, the dictionaries after their hook.
    for (size_t i = 0; i < 6; ++i) {
        if (lines[i] != expected[i]) return "start-up's line " + std::to_string(i) + " out of place: " + lines[i];
    }
    for (const char* look : {"look first 00", "look second 00"}) {
        size_t first = 0;
        while (lines[first].rfind(look, 0) != 0) ++first;
        for (int i = 0; i < LookLines; ++i) {
            if (lines[first + i] != expected[expected.size() - (look[5] == 'f' ? 2 : 1) * LookLines + i]) {
                return std::string("a look's lines interleaved: ") + lines[first + i];
            }
        }
    }
    size_t hook = 0;
    while (lines[hook].rfind("hook TextureLoadHook", 0) != 0) ++hook;
    if (lines[hook + 1] != expected[expected.size() - 2 * LookLines - 7]) return "the dictionaries do not follow their hook";
    if (Looks != 2) return "the watcher looked " + std::to_string(Looks.load()) + " times";
    // One wake-up per mark at most (two threads entering a hook at once may both wake it).
    if (shim::WaitsReturned() > 2 * (int{ThreadMarkCount} + int{HookMarkCount} + 1)) {
        return "the log's thread woke " + std::to_string(shim::WaitsReturned()) + " times";
    }
    return "";
}

// Without a log, the reason goes to the debugger's output from the log's thread, once.
std::string ReasonSaidOnce() {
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
