// The log a stress run leaves, checked by the simulator's stress test. (The Wine
// stress run checks the same in tests/wine/wine_test.sh: the stand-in has no room.)
#include "stress_driver.h"

namespace stress {

std::vector<std::string> LogProblems(const std::string& log) {
    std::vector<std::string> problems;
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find("\r\n", at);
        if (end == std::string::npos) {
            problems.push_back("the log's last line is torn: " + log.substr(at));
            break;
        }
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    const char* const kinds[] = {"Veldrane ", "data folder ", "Main.ini ", "Radar.ini ", "host ", "code ", "dictionary ",
                                 "dictionaries: ", "start-up done",
                                 "thread ", "hook ", "other plug-ins changed nothing", "black ring "};
    for (const std::string& line : lines) {
        bool known = false;
        for (const char* kind : kinds) known = known || line.rfind(kind, 0) == 0;
        for (char c : line) known = known && c >= 0x20 && c <= 0x7E;
        if (!known) problems.push_back("a line no one writes, or a torn one: " + line);
    }
    const auto count = [&](const std::string& line) {
        size_t n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    };
    const auto countStarting = [&](const std::string& start) {
        size_t n = 0;
        for (const std::string& l : lines) n += l.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    for (const char* once : {"start-up done", "thread RingSegmentThread started", "thread MoneyThread started",
                             "thread VitalsThread started", "thread DamageThread started", "thread WantedThread started",
                             "thread WeaponThread started", "thread HudStateThread started", "thread AboutThread started",
                             "hook StatusDrawHook first entered from 58AA2A", "hook TextureLoadHook first entered from 5BD765",
                             "other plug-ins changed nothing", "other plug-ins changed nothing since"}) {
        if (count(once) != 1) problems.push_back(std::string("\"") + once + "\" written " + std::to_string(count(once)) + " times");
    }
    for (const char* atMostOnce : {"thread PhoneThread started", "hook AmmoTextHook ", "hook AmmoCaptureTwoHook ",
                                   "hook AmmoCaptureOneHook ", "dictionary Veldrane\\health.txd loaded"}) {
        if (countStarting(atMostOnce) > 1) problems.push_back(std::string("\"") + atMostOnce + "\" written more than once");
    }
    if (lines.empty() || lines[0].rfind("Veldrane ", 0) != 0) problems.push_back("the log does not start with the version line");
    return problems;
}

}  // namespace stress
