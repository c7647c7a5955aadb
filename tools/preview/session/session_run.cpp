// The session in the simulated host: the shipped DLL mapped by the PE loader,
// on the virtual clock.
#include <filesystem>

#include "game_folder.h"
#include "session.h"
#include "sim/shipped_dll.h"
#include "sim/host_state.h"
#include "utf8_path.h"

namespace session {

Result Run(const Options& options) {
    Result result;
    // A bad script is reported before anything runs.
    result.error = CheckScript(options.script).error;
    if (!result.error.empty()) return result;

    GameFolder game(UsExecutableSize, options.gameFolder);
    std::error_code error;
    // Folder names are UTF-8, whatever code page the system reads narrow names in.
    for (std::filesystem::directory_iterator entry(txd::PathFromUtf8(options.dataFolder), error), end;
         !error && entry != end; entry.increment(error)) {
        // A FIFO or a device has no Windows counterpart, and copying one would fail
        // or wait for a writer: the game folder goes without it, as if missing.
        std::error_code kind;
        if (!entry->is_regular_file(kind) && !entry->is_directory(kind)) continue;
        const std::filesystem::path to = txd::PathFromUtf8(game.path() + "/Veldrane") / entry->path().filename();
        std::filesystem::copy(entry->path(), to, std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            result.error = "cannot copy " + txd::Utf8FromPath(entry->path()) + ": " + error.message();
            return result;
        }
    }
    if (error) {
        result.error = "cannot read the data folder " + options.dataFolder + ": " + error.message();
        return result;
    }
    sim::HostSet<int32_t>(0xC17044, options.width);
    sim::HostSet<int32_t>(0xC17048, options.height);
    // Before the game loads it, the money holds anything; a script's own start
    // loads 0 (see Play).
    const bool fromDefaults = options.startFromDefaults && StartsFromDefaults(options.script);
    if (fromDefaults) sim::ScriptedPlayer::Money(-1);

    // A new start of the game: no copy of the plug-in from an earlier session is there.
    sim::ForgetNamedObjects();
    sim::ShippedDll dll;
    if (!dll.Load(options.asiPath, result.error)) return result;
    if (!dll.Attach()) {
        result.error = "the plug-in ended the process at attach";
        return result;
    }
    // The game starts: its loading screens, then it sets up its HUD.
    sim::RunFor(300);
    const sim::SiteRun load = sim::EnterSite(0x5BD765, sim::DistinctRegisters(), {});
    if (!load.failure.empty()) result.error = load.failure;
    const std::vector<sim::TxdSlot> slots = sim::TxdSlots();
    for (const sim::TextureLookup& lookup : sim::TextureLookups()) {
        const int index = lookup.currentSlot - 700;
        if (index < 0 || index >= static_cast<int>(slots.size())) continue;
        std::string file = slots[index].path;
        file = file.substr(file.find('\\') + 1);
        file = file.substr(0, file.find('.'));
        result.handles[file + "/" + lookup.name] = lookup.handle;
    }
    if (result.error.empty()) result.error = Play(options.script, result, sim::DrawFrame, options.onMoment, fromDefaults);

    dll.Detach();
    return result;
}

}  // namespace session
