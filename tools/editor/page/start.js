var Module = {
  noInitialRun: true,
  onRuntimeInitialized: function () { document.body.dataset.runtime = String(performance.now()); Editor.start(); },
  // A browser that cannot run the page's WebAssembly gets a message, not an empty page.
  onAbort: function (what) {
    var m = document.getElementById("message");
    m.textContent = "This browser could not start the editor (" + what + "). Try a current Chrome, Edge or Firefox.";
    m.className = "bad";
  }
};


// ---- Wiring: every control to the part it serves, once the module has started ----------------------------
function start() {
  Module._EditorStart();
  var sp = Module._malloc(4);
  var p = Module._EditorShippedLayout(sp);
  shipped = HEAPU8.slice(p, p + HEAP32[sp >> 2]);
  Module._free(sp);
  openLayout(shipped, "the shipped Radar.ini", null, true);
  History.whileBusy(function () { return !!drag; });
  // Past its stated size undo lets the oldest steps go: the player hears of it.
  var letGo = 0;
  History.onChange(function () {
    if (History.letGo() === letGo) return;
    letGo = History.letGo();
    showMessage("Undo keeps " + (History.UndoBytes >> 20) + " MB of changes: the oldest " + letGo +
                (letGo === 1 ? " step was" : " steps were") + " let go, and Undo goes back no further than the rest.");
  });
  History.watchUnsaved(layoutUnsaved);
  $("elements").addEventListener("change", function () {
    var v = $("elements").value;
    whole = v === "whole";
    if (!whole) selected = parseInt(v, 10);
    showPanel(); drawOverlay();
  });
  $("openButton").addEventListener("click", function () { $("open").click(); });
  // Focus leaves the file input, so that Ctrl+Z and the arrow keys work at once.
  $("open").addEventListener("change", function () { if (this.files[0]) openFile(this.files[0]); this.value = ""; afterPicker(); });
  if (window.showOpenFilePicker) {
    $("openBack").hidden = false;
    // Its wording is about the browsers that have the picker (Chrome, Edge).
    $("programFiles").hidden = false;
    $("startProgramFiles").hidden = false;
    $("openBack").addEventListener("click", openToSaveBack);
  }
  $("shipped").addEventListener("click", function () { openLayout(shipped, "the shipped Radar.ini", null, true); });
  $("save").addEventListener("click", save);
  $("undo").addEventListener("click", History.back);
  $("redo").addEventListener("click", History.forth);
  $("gameLayout").addEventListener("click", function () {
    // Every key to the shipped file's value (the game's own geometry), in this file's own lines.
    Module._EditorMark();
    openBytes(shipped); readState();
    var game = state.values;
    Module._EditorRevert(); Module._EditorApply(); readState();
    var pairs = [];
    Object.keys(game).forEach(function (key) {
      if (game[key].source === "file" && state.values[key].text !== game[key].text) pairs.push([key, game[key].text]);
    });
    edit(pairs);
  });
  $("size").addEventListener("change", applySize);
  $("screenFix").addEventListener("change", setScreenFix);
  $("width").addEventListener("change", applySize);
  $("height").addEventListener("change", applySize);
  $("zoom").addEventListener("change", function () { zoomChosen = true; applyZoom(); });
  window.addEventListener("resize", function () { if ($("zoom").value === "fit") applyZoom(); });
  $("clearBackground").addEventListener("click", function () { picture = null; applyBackground(); });
  $("health").addEventListener("input", function () { $("healthOut").textContent = this.value; Module._EditorGauge(+$("health").value, +$("armour").value); needFull = true; schedule(); });
  $("armour").addEventListener("input", function () { $("armourOut").textContent = this.value; Module._EditorGauge(+$("health").value, +$("armour").value); needFull = true; schedule(); });
  ["moveX", "moveY"].forEach(function (id) {
    $(id).addEventListener("change", function () { edit([["Radar.Move." + id.slice(-1), typedText($(id).value)]]); });
  });
  function applyScale() {
    var pct = parseNumber($("scale").value);
    if (!(pct > 0 && pct <= 1000)) { showMessage("Scale by a percentage above 0 and up to 1000, such as 120 for a fifth bigger."); return; }
    var pairs = pct !== 100 ? scalePairs(state.elements, [moveOf("X"), moveOf("Y")], pct / 100) : [];
    var bad = unreadable(pairs);
    if (bad) {
      showMessage("Scaling by " + $("scale").value.trim() + " % would make " + bad[0] + " " + bad[1] + ", which Veldrane cannot read " +
                  "(past the largest number it reads, about 3.4e38), so the radar was not scaled. Nothing was changed.");
      return;
    }
    showMessage("");
    edit(pairs);
    $("scale").value = "100";
  }
  $("scale").addEventListener("change", applyScale);
  $("applyScale").addEventListener("click", applyScale);
  // Only the parts that changed are written, so "$FF" stays as it is when red
  // does not change, and a part the game colours stays the game's.
  function colourChanged() {
    var e = state.elements[selected], hex = $("colour").value;
    var wanted = [parseInt(hex.substr(1, 2), 16), parseInt(hex.substr(3, 2), 16), parseInt(hex.substr(5, 2), 16), parseInt($("alpha").value, 10)];
    var pairs = [];
    ["Red", "Green", "Blue", "Alpha"].forEach(function (part, i) {
      if (e.colourUsed[i] !== wanted[i]) pairs.push([e.colour + "." + part, String(wanted[i])]);
    });
    edit(pairs);
  }
  $("colour").addEventListener("change", colourChanged);
  $("alpha").addEventListener("change", colourChanged);
  $("alpha").addEventListener("input", function () { $("alphaOut").textContent = this.value; });
  document.addEventListener("dragover", function (ev) { ev.preventDefault(); });
  document.addEventListener("drop", function (ev) {
    ev.preventDefault();
    var f = ev.dataTransfer.files[0];
    if (!f) return;
    if (/^image\//.test(f.type)) {
      var img = new Image();
      img.onload = function () { picture = img; applyBackground(); showMessage(""); };
      img.onerror = function () { showMessage("The picture could not be read. Nothing was changed."); };
      img.src = URL.createObjectURL(f);
    } else {
      openFile(f);
    }
  });
  // Closing the tab with edits not saved asks first.
  window.addEventListener("beforeunload", function (ev) {
    if (!History.unsaved()) return;
    ev.preventDefault();
    ev.returnValue = "";
  });
  Module._EditorGauge(20, 10);
  startAtScreenSize();
  applySize();
  wireStart();
  document.body.dataset.ready = "1";
  Studio.start();
}
var Editor = { start: start, frameTimes: frameTimes, redraw: function () { needFull = true; schedule(); }, showMessage: showMessage,
               drawNow: function () { needFull = true; draw(); } };

window.addEventListener("error", function (ev) {
  var m = document.getElementById("message");
  m.textContent = "Something went wrong in the page (" + ev.message + "). Reload it; your file was not changed.";
  m.className = "bad";
});

// The module's own script (after this one) finds Module; the browser tests and the
// benchmarks call the rest.
window.Module = Module;
window.History = History;
window.Editor = Editor;
window.Studio = Studio;
