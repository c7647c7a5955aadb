// The HUD preview: runs the shipped Veldrane.asi in the simulated host through
// the scripted session and writes what it drew as PNG frames plus a contact
// sheet, so a layout change can be seen without starting the game.
//
//   veldrane-preview ASI DATA_FOLDER OUT_FOLDER [WIDTHxHEIGHT] [--font FILE] [--script FILE] [--annotate] [--force]
//   veldrane-preview --help    (every option and script command)
//
// Every input is checked before the session starts; a bad one ends the run
// with one line and exit status 1 (2 for wrong usage). Warnings name every
// Radar.ini value the plug-in will not use as written and every texture it
// looks up that a dictionary lacks. A script replaces the built-in session:
// one command a line, as listed by --help; tools/preview/examples holds a few.
// The session runs in a child process, so that the temporary game folder is
// removed however it ends.
#if defined(_WIN32)
#include "preview_windows.h"
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "host_radar.h"
#include "preview_checks.h"
#include "render.h"
#include "session.h"
#include "sim/host.h"
#include "sim/sim.h"
#include "utf8_path.h"

using preview::HostRadar;

namespace {

constexpr const char* Usage =
    "usage: veldrane-preview ASI DATA_FOLDER OUT_FOLDER [WIDTHxHEIGHT]\n"
    "                        [--font FILE] [--script FILE] [--annotate] [--force]";
constexpr int SheetColumns = 4, SheetThumbWidth = 480;
// Between the output folder and a picture's name, as the system spells paths.
#if defined(_WIN32)
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

// Prints `text` in lines of at most `width` characters, broken at blanks,
// each line after the first indented by `indent` blanks.
void PrintWrapped(const std::string& text, size_t indent, size_t width) {
    size_t column = indent;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (column > indent && column + 1 + word.size() > width) {
            std::printf("\n%*s", static_cast<int>(indent), "");
            column = indent;
        } else if (column > indent) {
            std::printf(" ");
            ++column;
        }
        std::printf("%s", word.c_str());
        column += word.size();
        start = end + 1;
    }
    std::printf("\n");
}

// Fits a terminal of 80 columns.
void PrintHelp() {
    std::printf("%s\n\n", Usage);
    std::printf(
        "Runs ASI (Veldrane.asi) in a simulated game with the INI files and\n"
        "dictionaries of DATA_FOLDER, and writes what the HUD drew as\n"
        "OUT_FOLDER/frame-001.png, frame-002.png, ... and OUT_FOLDER/contact-sheet.png.\n"
        "OUT_FOLDER is made if need be. The preview lists the files it writes there\n"
        "in OUT_FOLDER/%s, with their size and a hash, and replaces\n"
        "or removes only those, as long as they are as it wrote them: a run\n"
        "replaces the frames of the run before and removes the ones it has no\n"
        "frame for. A frame-NNN.png or contact-sheet.png it did not write, or one\n"
        "changed since, stops the run before anything is written, unless --force is\n"
        "given; a changed frame of a longer run is kept, and named. Every file\n"
        "is written under a new name and renamed into place, so a link there is\n"
        "replaced, never written through. Other files are left alone.\n\n"
        "  WIDTHxHEIGHT   the game's screen, %dx%d to %dx%d (default 1280x720)\n"
        "  --font FILE    TrueType font for the texts (default DejaVu Sans Bold)\n"
        "  --script FILE  play FILE, not the built-in session (%d frames at most)\n"
        "  --annotate     add a band below each frame with its caption and time and\n"
        "                 the four ring-quarter textures in use (off: the frames\n"
        "                 show only what the game shows)\n"
        "  --force        replace a frame or contact sheet in OUT_FOLDER that the\n"
        "                 preview did not write\n"
        "  --help         this text\n\n",
        preview::kRecordName, preview::kMinSide, preview::kMinSide, preview::kMaxWidth, preview::kMaxHeight,
        session::kMaxFrames);
    std::printf(
        "A script holds one command a line; '#' starts a comment. It starts with a\n"
        "player in the game and the money loaded: maxima 100 100, health 100,\n"
        "armour 0, money 0, wanted 0, weapon 0, HUD on. The ring shows from about 5 s\n"
        "into the game, and the about slides from when a player first exists\n"
        "(ShowAboutAtStart=0 in Main.ini turns them off). Commands:\n");
    for (const session::CommandHelp& command : session::kCommands) {
        std::printf("  %-20s ", command.usage);
        PrintWrapped(command.meaning, 23, 79);
    }
    std::printf(
#if defined(_WIN32)
        "Example scripts: the examples folder next to veldrane-preview.exe.\n\n"
#else
        "Example scripts: tools/preview/examples/.\n\n"
#endif
        "Lines starting with \"warning:\" name every Radar.ini value Veldrane will not\n"
        "use as written and every texture it looks up that a dictionary lacks.\n"
        "The game's radar map is drawn as a plain disc with its ring, and the ring\n"
        "plane and the altimeter as the game shows them in a plane in level flight\n"
        "at 100 m: the game's own ring-plane picture is not ours, so a plain ring\n"
        "with four ticks stands in for it.\n"
        "Exit status: 0 done, 1 a bad input or a frame that failed, 2 wrong usage.\n");
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "veldrane-preview: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "veldrane-preview: %s\n%s\n(--help for more)\n", message.c_str(), Usage);
    return 2;
}

struct Run {
    session::Options options;
    std::string out;
#if defined(_WIN32)
    std::string font = preview::windows::FontNextToProgram();
#else
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
#endif
    int frames = 0;  // frame lines in the script
    bool annotate = false;
    bool force = false;  // replace what is in the way in the output folder
};

// The session itself, writing each frame as it is taken.
int Preview(Run& run) {
    const session::Options& options = run.options;
    const int capacity = std::min(run.frames, preview::SheetCapacity(options.width, options.height, SheetColumns,
                                                                     SheetThumbWidth));
    std::vector<std::pair<std::string, preview::Image>> sheet;
    const std::string shownOut = session::Printable(run.out, 1000);
    int number = 0;
    int failures = 0;
    run.options.onMoment = [&](const session::Moment& moment) -> std::string {
        preview::Image image = preview::Blank(options.width, options.height);
        preview::DrawRecord(image, HostRadar(moment, options.width, options.height), run.font,
                            preview::HostRadarPixels);
        preview::DrawRecord(image, moment.frame.draws, run.font);
        char seconds[32];  // the same three decimals however long the session
        std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(moment.timeMs) / 1000.0);
        const std::string caption = moment.label + "  (" + seconds + " s)";
        const std::string label = session::Printable(moment.label, 200);
        for (const std::string& failure : moment.frame.failures) {
            std::fprintf(stderr, "%s: %s\n", label.c_str(), session::Printable(failure, 400).c_str());
            ++failures;
        }
        char name[64];
        std::snprintf(name, sizeof name, "%cframe-%03d.png", Separator, ++number);
        std::string error;
        if (!preview::SavePng(run.out + name,
                              run.annotate ? preview::Annotated(image, caption, moment.ringQuarters, run.font) : image,
                              error)) {
            return error;
        }
        if (std::string error = preview::RecordWritten(run.out, name + 1); !error.empty()) return error;
        std::printf("%s%s  %s\n", shownOut.c_str(), name, label.c_str());
        std::fflush(stdout);
        // Only thumbnails are kept, and only as many as the sheet shows.
        if (number <= capacity) {
            sheet.emplace_back(caption, preview::Thumbnail(image, SheetThumbWidth, SheetThumbWidth));
        }
        return "";
    };

    const session::Result result = session::Run(run.options);
    for (const std::string& warning : preview::TextureWarnings(result.handles)) {
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    if (!result.error.empty()) return Fail("the session failed: " + session::Printable(result.error, 400));
    std::string error;
    if (!preview::SavePng(run.out + Separator + preview::kContactSheetName,
                          preview::ContactSheet(sheet, SheetColumns, SheetThumbWidth, run.font, number - capacity),
                          error)) {
        return Fail(error);
    }
    if (std::string error = preview::RecordWritten(run.out, preview::kContactSheetName); !error.empty()) return Fail(error);
    std::printf("%s%c%s\n", shownOut.c_str(), Separator, preview::kContactSheetName);
    return failures == 0 ? 0 : 1;
}

#if defined(_WIN32)
// The same on Windows: the session in a second run of this program, started
// with the game folder to play in (see preview_windows.cpp).
// The child leaves its exit status in this file of the game folder as it ends:
// a process ended from outside may report any exit code, 0 too.
constexpr const char* StatusFile = "/veldrane-preview-status";

int PreviewInChild(Run& run) {
    if (const std::string folder = preview::windows::SessionFolder(); !folder.empty()) {
        run.options.gameFolder = folder;
        const int code = Preview(run);
        std::fflush(stdout);
        std::fflush(stderr);
        std::ofstream(folder + StatusFile) << code;
        return code;
    }
    std::string error;
    const std::string folder = preview::windows::MakeGameFolder(error);
    if (folder.empty()) return Fail(error);
    std::fflush(stdout);
    std::fflush(stderr);
    const long status = preview::windows::RunSessionChild(folder, error);
    int reported = -1;
    std::ifstream(folder + StatusFile) >> reported;
    preview::windows::RemoveFolder(folder);
    if (status < 0) return Fail(error);
    if (reported < 0) {
        // Small codes as the program gave them, the system's (Ctrl+C: C000013A) in hex.
        std::fprintf(stderr,
                     status >= 0 && status < 0x10000 ? "veldrane-preview: the session ended before it was done (exit code %lu)\n"
                                                     : "veldrane-preview: the session ended before it was done (exit code %08lX)\n",
                     static_cast<unsigned long>(status));
        return status == 0 ? 1 : static_cast<int>(status);
    }
    return reported;
}
#else
int ForwardedTo = 0;
void Forward(int signal) {
    if (ForwardedTo > 0) kill(ForwardedTo, signal);
}

// Runs the session in a child process in a game folder of its own and removes
// that folder however the child ends; returns the child's exit status, or ends
// on the signal that ended the child.
int PreviewInChild(Run& run) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/veldrane-game-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        return Fail("cannot make a temporary game folder in " + session::Printable(folder.substr(0, folder.rfind('/')), 300) +
                    ": " + std::strerror(errno) + " (set TMPDIR to another folder)");
    }
    run.options.gameFolder = folder;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) std::exit(Preview(run));
    if (child < 0) {
        const int code = Fail(std::string("cannot start the session: ") + std::strerror(errno));
        std::filesystem::remove_all(folder);
        return code;
    }
    ForwardedTo = child;
    struct sigaction forward {};
    forward.sa_handler = Forward;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &forward, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::fprintf(stderr, "veldrane-preview: the session ended on signal %d (%s)\n", signal, strsignal(signal));
        std::signal(signal, SIG_DFL);
        raise(signal);
        return 128 + signal;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Every Radar.ini key is looked up in one reading of the file, not one each:
    // a layout of megabytes (a player's notes) costs one pass. Nothing the
    // preview reads as a profile is written while it runs.
    sim::KeepProfileFiles(true);
    Run run;
    std::vector<std::string> positional;
    std::string scriptPath;
    bool fontGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--annotate") {
            run.annotate = true;
        } else if (arg == "--force") {
            run.force = true;
        } else if (arg == "--font" || arg == "--script") {
            if (i + 1 >= argc) return UsageError(arg + " needs a file");
            (arg == "--font" ? run.font : scriptPath) = argv[++i];
            fontGiven = fontGiven || arg == "--font";
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + session::Printable("'" + arg, 40) + "'");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 3) return UsageError("give ASI, DATA_FOLDER and OUT_FOLDER");
    if (positional.size() > 4) return UsageError("one argument too many: '" + session::Printable(positional[4], 40) + "'");

    session::Options& options = run.options;
    options.asiPath = positional[0];
    options.dataFolder = positional[1];
    run.out = positional[2];
    if (positional.size() == 4) {
        if (std::string error = preview::ParseSize(positional[3], options.width, options.height); !error.empty()) {
            return Fail(error);
        }
    }
    // Paths Windows would not open are named as such, not as missing files. After
    // each, the longest name read or written in it: a dictionary's, or the
    // output record's while it is written (with ".new" and two digits).
    const std::pair<std::string, size_t> paths[] = {{options.asiPath, 0},
                                                    {options.dataFolder, 1 + std::strlen("health.txd")},
                                                    {run.font, 0},
                                                    {scriptPath, 0},
                                                    {run.out, 1 + std::strlen(preview::kRecordName) + 6}};
    for (const auto& [path, more] : paths) {
        if (std::string error = txd::PathTooLong(path, more); !error.empty()) return Fail(session::Printable(error, 1000));
    }
    if (std::string error = preview::CheckReadableFile(options.asiPath, "plug-in"); !error.empty()) return Fail(error);
    if (std::string error = preview::CheckDataFolder(options.dataFolder); !error.empty()) return Fail(error);
    if (std::string error = preview::CheckFont(run.font); !error.empty()) {
        return Fail(error + (fontGiven ? "" : "; give one with --font FILE"));
    }
    run.frames = session::CheckScript("").frames;
    if (!scriptPath.empty()) {
        if (std::string error = preview::ReadScript(scriptPath, options.script); !error.empty()) return Fail(error);
        const std::string where = "the script '" + session::Printable(scriptPath, 300) + "'";
        // An empty script would be taken for the built-in session.
        if (options.script.empty()) return Fail(where + " has no frame line, so there is nothing to draw");
        const session::ScriptCheck check = session::CheckScript(options.script);
        if (!check.error.empty()) return Fail(where + ", " + check.error);
        if (check.frames == 0) return Fail(where + " has no frame line, so there is nothing to draw");
        if (check.frames > session::kMaxFrames) {
            return Fail(where + " has " + std::to_string(check.frames) + " frame lines; at most " +
                        std::to_string(session::kMaxFrames) + " are drawn in one run");
        }
        run.frames = check.frames;
    }
    if (std::string error = preview::PrepareOutputFolder(run.out); !error.empty()) return Fail(error);
#if defined(_WIN32)
    // The child that plays the session has nothing more to say before it.
    if (!preview::windows::SessionFolder().empty()) return PreviewInChild(run);
#endif
    int removed = 0;
    std::vector<std::string> kept;
    if (std::string error = preview::ClaimOutputFolder(run.out, run.frames, run.force, removed, kept); !error.empty()) {
        return Fail(error);
    }
    if (removed > 0) {
        std::printf("removed %d frame%s left in %s by an earlier, longer run\n", removed, removed == 1 ? "" : "s",
                    session::Printable(run.out, 300).c_str());
    }
    if (!kept.empty()) {
        std::string names;
        for (const std::string& name : kept) names += (names.empty() ? "" : ", ") + name;
        std::printf("kept %s in %s: %s changed since veldrane-preview wrote %s, so %s yours\n", names.c_str(),
                    session::Printable(run.out, 300).c_str(), kept.size() == 1 ? "it" : "they",
                    kept.size() == 1 ? "it" : "them", kept.size() == 1 ? "it is" : "they are");
    }
    for (const std::string& warning : preview::LayoutWarnings(options.dataFolder)) {
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    return PreviewInChild(run);
}
