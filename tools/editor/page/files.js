// Files and downloads: opening a layout (a file, the picker that saves back, the
// shipped one), saving it, and the first screen's choice.
var shipped = null;
// Where the layout came from: { name, shipped, handle, opened, saved }: the file
// a handle from "Open Radar.ini to save back" writes into (null: Save downloads),
// and the bytes as opened and as last opened or saved. Each opening makes a new
// one, and undo puts back the one its layout came with: a handle never writes a
// layout that did not come from its file.
var source = null;
function layoutUnsaved() { return !sameBytes(layoutBytes(), source.saved); }
function useSource(s) {
  source = s;
  showSource();
}

// ---- Opening and saving -----------------------------------------------------------------------------
// Opening replaces the layout in the page; the one before, with the file it
// came from, stays a step of undo. The first screen's choice is the start, no step.
var chosen = false;
function openLayout(u8, name, handle, shipped) {
  if (drag) return false;
  var wasUnsaved = source ? layoutUnsaved() : false;
  if (source) Module._EditorMark();
  var message = openBytes(u8);
  if (message) { showMessage(message); return false; }
  var opened = { name: name, shipped: !!shipped, handle: handle || null, opened: u8, saved: u8, over: false };
  if (source && chosen) {
    var step = layoutStep([source, opened]);
    step.leftUnsaved = wasUnsaved;
    opened.over = true;
    History.push(step);
  }
  useSource(opened);
  if (!chosen && state) closeStart();
  showMessage("");
  changed();
  return true;
}
function openFile(file, handle) {
  if (file.size > 16 * 1024 * 1024) {
    showMessage("The file is " + file.size + " bytes; a layout is a small text file (the shipped Radar.ini is a few kilobytes). Nothing was changed.");
    return;
  }
  file.arrayBuffer().then(function (buffer) { openLayout(new Uint8Array(buffer), file.name, handle); },
                          function () { showMessage("The file could not be read. Nothing was changed."); });
}
// The picker whose file Save writes back into (Chrome and Edge).
function openToSaveBack() {
  window.showOpenFilePicker({ types: [{ description: "Radar.ini", accept: { "text/plain": [".ini"] } }] }).then(function (hs) {
    afterPicker();
    return hs[0].getFile().then(function (f) { openFile(f, hs[0]); });
  }, function (e) {
    afterPicker();
    showMessage("No file was opened (" + (e && e.name === "AbortError" ? "the picker was closed, or the browser refused the folder" : e && e.message) +
                "). Chrome and Edge refuse Program Files, the Windows folder and AppData, and a page may not write there: " +
                "use \"Open a layout file…\" and Save, then copy the download over Veldrane\\Radar.ini (Windows asks for administrator permission).");
  });
}
// Which layout this is and what Save does with it, where the player looks before saving.
function showSource() {
  $("fileName").textContent = "Layout: " + source.name + (source.over ? " (Undo brings back the layout before it)" : "");
  $("saveTo").textContent = source.handle ? "Save writes it into " + source.handle.name + ", the file it came from."
                                          : "Save downloads it as Radar.ini.";
  $("save").textContent = source.handle ? "Save into " + source.handle.name : "Save (download)";
}
// The layout being saved, by where it came from.
function layoutOrigin(out) {
  return (source.shipped ? "the shipped layout" : "the layout from " + source.name) +
         (sameBytes(out, source.opened) ? "" : ", with your changes");
}
// Where a downloaded file goes, and what the player does with it.
var whereItWent = "Radar.ini was downloaded into your browser's downloads folder (named \"Radar (1).ini\" in Chrome and Edge, " +
  "\"Radar(1).ini\" in Firefox, when one is there already). Copy it into the Veldrane folder beside gta_sa.exe, replacing Veldrane\\Radar.ini; " +
  "for a game in Program Files, Windows asks for administrator permission to replace it.";
function download(out, why) {
  var a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([out], { type: "application/octet-stream" }));
  a.download = "Radar.ini";
  document.body.appendChild(a);
  a.click();
  a.remove();
  var what = "Saved " + layoutOrigin(out) + (source.shipped ? ", not a layout of yours: copied over your own Veldrane\\Radar.ini, it replaces yours. " : ". ");
  source.saved = out;
  showMessage((why ? why + " " : "") + what + whereItWent, !why);
}
function save() {
  var out = layoutBytes(), s = source;
  if (s.handle) {
    var name = s.handle.name, what = layoutOrigin(out);
    s.handle.createWritable().then(function (w) {
      return w.write(out).then(function () { return w.close(); });
    }).then(function () { s.saved = out; showMessage("Saved into " + name + ": " + what + ".", true); },
            function (e) {
              // Program Files and the like: the browser may not write there. The download still works.
              s.handle = null;
              if (source === s) showSource();
              download(out, "The browser could not write into " + name + " (" + e.message + ").");
            });
    return;
  }
  download(out);
}

// ---- The first screen: the player's own layout, or the shipped one ----------------------------------
function closeStart() {
  chosen = true;
  $("startMessage").textContent = "";
  if ($("start").open) $("start").close();
  afterPicker();
}
function wireStart() {
  $("startOpen").addEventListener("click", function () {
    if (window.showOpenFilePicker) openToSaveBack(); else $("startFile").click();
  });
  $("startFile").addEventListener("change", function () { if (this.files[0]) openFile(this.files[0]); this.value = ""; });
  $("startShipped").addEventListener("click", closeStart);
  // Escape would leave the choice unmade: the shipped layout then, as its button
  // says. (A file picker closed unused sends its own "cancel" up through the dialog.)
  $("start").addEventListener("cancel", function (ev) { if (ev.target === this) chosen = true; });
  $("start").showModal();
}

function afterPicker() { overlay.focus({ preventScroll: true }); }
