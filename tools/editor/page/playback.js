// Playback: the HUD as it moves. The page's clock controls (play and pause,
// speed, the timeline and the time shown), sessions in the preview's own script
// language, the one-click events and recording a clip. The clock, the workers,
// the scripts' reading and the events' edits are the plug-in's and the
// preview's own, in C++ (tools/editor/playback_api.cpp, session_play.cpp,
// fibre_clock.cpp); this file only drives them from the page's controls.
//
// The clock: while playing, each animation frame moves the moment shown on by
// the real time since the frame before times the speed (a frame counts at most
// MaxStepMs, so that a tab in the background does not leap on its return), has
// the module play to it (StudioPlayTo, which plays again from the attach for a
// moment before the one shown) and draws the screen. It stops at the session's
// end. A session is shown from the first Play, timeline click or script until a
// HUD state is picked; its moment is kept meanwhile.
var Playback = (function () {
  var Speeds = { "1": 1, "0.25": 0.25 };
  var MaxStepMs = 250;
  var SnapPixels = 5;  // a click this near a frame's mark goes to the frame's moment
  var session = { lengthMs: 0, frames: [] };
  var script = "";       // the session's script as played ("": the built-in one)
  var savedScript = "";  // as last opened, saved, or the built-in one
  var scriptName = "session.txt";
  var now = 0, speed = 1, playing = false, shown = false, lastFrame = null, pending = false;
  var seekTo = null, dragging = null;
  var recording = null;
  // How long each frame's work took (play on, draw), the last 1000, for the benchmark.
  var frameTimes = [];

  // ---- The module -----------------------------------------------------------------------
  function redraw() { needFull = true; draw(); }
  function withText(f, text) {
    var p = cstr(text);
    try { return f(p); } finally { Module._free(p); }
  }
  function setSession(text) {
    return withText(function (p) { return UTF8ToString(Module._StudioSessionSet(p)); }, text);
  }
  function readInfo() {
    session = JSON.parse(UTF8ToString(Module._StudioSessionInfo()));
    now = Math.min(now, session.lengthMs);
  }

  // ---- Showing a moment -----------------------------------------------------------------
  function clamp(ms) { return Math.max(0, Math.min(session.lengthMs, ms)); }
  function showMoment(ms) {
    var began = performance.now();
    // The module shows whole milliseconds; the clock keeps its fractions, so that
    // a quarter speed's frames of some 4.2 ms add up.
    now = clamp(ms);
    Module._StudioPlayTo(now);
    if (!shown) {
      shown = true;
      $("hudPreset").value = "session";
      showControls();
    }
    redraw();
    frameTimes.push(performance.now() - began);
    if (frameTimes.length > 1000) frameTimes.shift();
    showTime();
  }
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(tick);
  }
  function tick(t) {
    pending = false;
    if (seekTo !== null) {
      var asked = seekTo;
      seekTo = null;
      showMoment(asked);
    } else if (playing) {
      var next = now + Math.min(MaxStepMs, Math.max(0, t - lastFrame)) * speed;
      lastFrame = Math.max(lastFrame, t);
      if (next >= session.lengthMs) {
        showMoment(session.lengthMs);
        pause();
        return;
      }
      showMoment(next);
    }
    if (playing || seekTo !== null) schedule();
  }
  function play() {
    if (playing) return;
    if (now >= session.lengthMs) now = 0;
    playing = true;
    // Counted from now: the first frame moves the moment on by the time since the click.
    lastFrame = performance.now();
    if (!shown) showMoment(now);
    showControls();
    schedule();
  }
  function pause() {
    if (!playing) return;
    playing = false;
    if (recording) stopRecording();
    showControls();
  }
  function seek(ms) {
    seekTo = clamp(ms);
    schedule();
  }
  // A HUD state was picked: the session is left where it was.
  function leave() {
    pause();
    shown = false;
    showControls();
  }

  // ---- The controls -----------------------------------------------------------------------
  function seconds(ms) { return (ms / 1000).toFixed(1) + " s"; }
  function frameAt(ms) {
    for (var i = 0; i < session.frames.length; ++i) if (session.frames[i].atMs === ms) return session.frames[i];
    return null;
  }
  function showTime() {
    var at = frameAt(now);
    $("playTime").textContent = seconds(now) + " / " + seconds(session.lengthMs) + (at ? " · " + at.label : "");
    var f = session.lengthMs > 0 ? now / session.lengthMs : 0;
    $("playHead").style.left = (100 * f) + "%";
    $("playDone").style.width = (100 * f) + "%";
    var line = $("timeline");
    line.setAttribute("aria-valuemax", String(session.lengthMs));
    line.setAttribute("aria-valuenow", String(Math.round(now)));
    line.setAttribute("aria-valuetext", $("playTime").textContent);
  }
  function showControls() {
    $("playToggle").textContent = playing ? "Pause" : "Play";
    $("playToggle").setAttribute("aria-pressed", playing ? "true" : "false");
    $("playback").classList.toggle("away", !shown);
    $("playRecord").textContent = recording ? "Stop recording" : "Record a clip";
    $("playRecord").classList.toggle("on", !!recording);
    showTime();
  }
  function showMarks() {
    var marks = $("playMarks"), list = $("playFrame");
    marks.innerHTML = "";
    list.innerHTML = "";
    list.add(new Option("Go to a frame…", ""));
    session.frames.forEach(function (frame, i) {
      var mark = document.createElement("div");
      mark.className = "mark";
      mark.style.left = (session.lengthMs > 0 ? 100 * frame.atMs / session.lengthMs : 0) + "%";
      mark.title = frame.label + " (" + seconds(frame.atMs) + ")";
      marks.appendChild(mark);
      list.add(new Option(seconds(frame.atMs) + "  " + frame.label, String(i)));
    });
    list.disabled = !session.frames.length;
  }
  function scriptMessage(text, good) {
    var m = $("playMessage");
    m.textContent = text;
    m.className = text ? (good ? "good" : "bad") : "";
  }

  // ---- The timeline -----------------------------------------------------------------------
  // The moment under the pointer, or a frame's when its mark is near.
  function momentAt(ev) {
    var r = $("playTrack").getBoundingClientRect();
    var f = Math.max(0, Math.min(1, (ev.clientX - r.left) / r.width));
    var best = null, near = SnapPixels;
    session.frames.forEach(function (frame) {
      var d = Math.abs(ev.clientX - (r.left + r.width * frame.atMs / session.lengthMs));
      if (d <= near) { near = d; best = frame; }
    });
    return best ? best.atMs : f * session.lengthMs;
  }
  function wireTimeline() {
    var line = $("timeline");
    line.addEventListener("pointerdown", function (ev) {
      if (ev.button !== 0) return;
      ev.preventDefault();
      line.focus({ preventScroll: true });
      line.setPointerCapture(ev.pointerId);
      dragging = { wasPlaying: playing };
      pause();
      seek(momentAt(ev));
    });
    line.addEventListener("pointermove", function (ev) { if (dragging) seek(momentAt(ev)); });
    function end(ev) {
      if (!dragging) return;
      var wasPlaying = dragging.wasPlaying;
      dragging = null;
      if (ev.type === "pointerup") seek(momentAt(ev));
      if (wasPlaying) play();
    }
    line.addEventListener("pointerup", end);
    line.addEventListener("pointercancel", end);
    // Arrow keys step a tenth of a second, a second with Shift; the page's own
    // keys (nudging the radar) are not for the timeline.
    line.addEventListener("keydown", function (ev) {
      // From a moment asked for and not drawn yet, when keys come quicker than frames.
      var step = ev.shiftKey ? 1000 : 100, from = seekTo !== null ? seekTo : now, to = null;
      if (ev.key === "ArrowLeft" || ev.key === "ArrowDown") to = from - step;
      else if (ev.key === "ArrowRight" || ev.key === "ArrowUp") to = from + step;
      else if (ev.key === "Home") to = 0;
      else if (ev.key === "End") to = session.lengthMs;
      else if (ev.key === " ") { ev.preventDefault(); ev.stopPropagation(); if (playing) pause(); else play(); return; }
      else return;
      ev.preventDefault();
      ev.stopPropagation();
      pause();
      seek(to);
    });
  }

  // ---- Sessions and their scripts -----------------------------------------------------------
  // Plays `text` ("": the built-in session) from now on; "" or the preview's words
  // for what is wrong, with its line. Wrong, the session played before stays.
  function useScript(text) {
    var before = session, error = setSession(text);
    if (error) return error;
    script = text;
    readInfo();
    now = clamp(now + shiftOf(before, session));
    $("playScript").value = text;
    showMarks();
    showMoment(now);
    return "";
  }
  // How far the same lines moved: a script that starts at the attach (the
  // built-in session, edited or not, begins `start attach`) has its lines 1.5 s
  // earlier than the same lines from the defaults, as the preview plays them.
  // Nothing for another script.
  function shiftOf(before, after) {
    var a = before.frames, b = after.frames;
    if (!a.length || a.length !== b.length) return 0;
    var shift = b[0].atMs - a[0].atMs;
    for (var i = 0; i < a.length; ++i) if (a[i].label !== b[i].label || b[i].atMs - a[i].atMs !== shift) return 0;
    return shift;
  }
  // A new script as one step of undo: `text` replaces the one played.
  function changeScript(text, name, saved, said) {
    var before = { text: script, name: scriptName, saved: savedScript };
    var error = useScript(text);
    if (error) {
      scriptMessage("The script, " + error + ". Nothing was changed: the session before plays on.");
      showErrorLine(error);
      return false;
    }
    var after = { text: text, name: name || scriptName, saved: saved ? text : savedScript };
    function put(version) {
      var error = useScript(version.text);
      if (error) { scriptMessage("The script could not be put back: " + error + "."); return; }
      scriptName = version.name;
      savedScript = version.saved;
      scriptMessage("");
    }
    scriptName = after.name;
    savedScript = after.saved;
    History.push({ size: 2 * (before.text.length + text.length),
                   back: function () { put(before); }, forth: function () { put(after); } });
    scriptMessage(said || "", true);
    return true;
  }
  // The caret to the line an error names, so that the player sees it at once.
  function showErrorLine(error) {
    var m = /^line (\d+):/.exec(error), box = $("playScript");
    if (!m) return;
    var lines = box.value.split(/\r\n|\r|\n/), at = 0;
    for (var i = 0; i < Number(m[1]) - 1 && i < lines.length; ++i) at += lines[i].length + 1;
    var end = at + (lines[Number(m[1]) - 1] || "").length;
    box.setSelectionRange(at, end);
  }
  function openScript(file) {
    if (file.size > 1024 * 1024) {
      scriptMessage("The file is " + file.size + " bytes; a session script is a short text file. Nothing was changed.");
      return;
    }
    file.text().then(function (text) {
      if (!text.trim()) { scriptMessage(file.name + " is empty: there is nothing to play. Nothing was changed."); return; }
      $("playScript").value = text;
      changeScript(text, file.name, true, "Playing " + file.name + ".");
    }, function () { scriptMessage("The file could not be read. Nothing was changed."); });
  }
  var Events = { playHurt: "hurt", playWeapon: "weapon", playWantedUp: "wanted+1", playWantedDown: "wanted-1",
                 playMoney: "money", playPhone: "phone" };
  // An event at the moment shown, put into the script as a line of its own.
  function putEvent(what) {
    var text = withText(function (p) { return UTF8ToString(Module._StudioSessionEvent(now, p)); }, what);
    if (!text) return;
    if (changeScript(text, null, false, "")) {
      scriptMessage("Put in at " + seconds(now) + ": " + $(eventButton(what)).textContent.toLowerCase() +
                    ". Save the script to play it in veldrane-preview; Undo takes it back.", true);
    }
  }
  function eventButton(what) {
    for (var id in Events) if (Events[id] === what) return id;
    return null;
  }
  function saveScript() {
    var text = $("playScript").value;
    if (!text.trim()) {
      scriptMessage("The built-in session is veldrane-preview's own: it plays it when given no --script. Type a script, " +
                    "or put in an event, to have one to save.");
      return;
    }
    downloadFile(new Blob([text], { type: "text/plain" }), scriptName);
    if (text === script) savedScript = script;
    scriptMessage("The script " + (text === script ? "" : "in the box (not the one playing: it was changed since) ") + "was saved. " +
                  downloadedAs(scriptName) + ". Play it with veldrane-preview --script \"" + scriptName + "\".", true);
  }

  // ---- Recording a clip -------------------------------------------------------------------------
  // The screen as drawn, not the overlay's boxes: what the game would show.
  var ClipTypes = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"], ClipName = "Veldrane HUD.webm";
  function clipType() {
    if (typeof MediaRecorder === "undefined" || !HTMLCanvasElement.prototype.captureStream) return null;
    for (var i = 0; i < ClipTypes.length; ++i) if (MediaRecorder.isTypeSupported(ClipTypes[i])) return ClipTypes[i];
    return null;
  }
  // Records what plays from the moment shown until Stop, Pause or the end.
  function startRecording() {
    var type = clipType();
    if (!type) {
      scriptMessage("This browser cannot record a clip of the screen (it has no WebM recorder). Try a current Chrome, Edge or Firefox.");
      return;
    }
    var chunks = [], recorder = new MediaRecorder($("screen").captureStream(), { mimeType: type, videoBitsPerSecond: 8000000 });
    var clip = { recorder: recorder, from: now, to: now };
    recorder.addEventListener("dataavailable", function (ev) { if (ev.data.size) chunks.push(ev.data); });
    recorder.addEventListener("error", function (ev) {
      if (recording === clip) { recording = null; showControls(); }
      scriptMessage("The recording stopped: the browser's recorder failed (" + (ev.error ? ev.error.name : "no reason given") +
                    "). A screen size changed while recording can do this.");
    });
    recorder.addEventListener("stop", function () {
      var bytes = new Blob(chunks, { type: "video/webm" });
      if (!bytes.size) { scriptMessage("Nothing was recorded: the browser gave no pictures of the screen."); return; }
      downloadFile(bytes, ClipName);
      scriptMessage("The clip of " + seconds(clip.from) + " to " + seconds(clip.to) + " was saved. " + downloadedAs(ClipName) + ".", true);
    });
    recording = clip;
    recorder.start();
    play();
    showControls();
  }
  function stopRecording() {
    var clip = recording;
    recording = null;
    clip.to = now;
    if (clip.recorder.state !== "inactive") clip.recorder.stop();
    showControls();
  }

  function start() {
    $("playToggle").addEventListener("click", function () { if (playing) pause(); else play(); });
    // As the controls are: a browser may keep a choice over a reload.
    Array.prototype.forEach.call(document.querySelectorAll("input[name=playSpeed]"), function (r) {
      if (r.checked) speed = Speeds[r.value];
      r.addEventListener("change", function () { if (r.checked) speed = Speeds[r.value]; });
    });
    $("playFrame").addEventListener("change", function () {
      var frame = session.frames[Number(this.value)];
      this.value = "";
      if (!frame) return;
      pause();
      seek(frame.atMs);
    });
    wireTimeline();
    Object.keys(Events).forEach(function (id) { $(id).addEventListener("click", function () { putEvent(Events[id]); }); });
    $("playRecord").addEventListener("click", function () { if (recording) stopRecording(); else startRecording(); });
    $("playScriptUse").addEventListener("click", function () {
      var text = $("playScript").value;
      if (!text.trim()) { scriptMessage("The box is empty: type a script, or pick the built-in session."); return; }
      changeScript(text, null, false, "Playing the script in the box.");
    });
    $("playScript").addEventListener("keydown", function (ev) {
      if (ev.key === "Enter" && (ev.ctrlKey || ev.metaKey)) { ev.preventDefault(); $("playScriptUse").click(); }
    });
    $("playBuiltIn").addEventListener("click", function () { changeScript("", "session.txt", true, "Playing the built-in session."); });
    $("playScriptOpenButton").addEventListener("click", function () { $("playScriptOpen").click(); });
    $("playScriptOpen").addEventListener("change", function () { if (this.files[0]) openScript(this.files[0]); this.value = ""; });
    $("playScriptSave").addEventListener("click", saveScript);
    // A HUD state picked, or set by hand, leaves the session; its own choice shows it again.
    document.addEventListener("change", function (ev) {
      if (!ev.target.closest || !ev.target.closest("#studio")) return;
      if (ev.target.id === "hudPreset" && ev.target.value === "session") return showMoment(now);
      // "As set below" shows what the controls below say, which the session had not.
      if (shown && ev.target.id === "hudPreset" && ev.target.value === "own") Studio.apply();
      leave();
    });
    History.watchUnsaved(function () { return script !== savedScript; });
    // The built-in session, ready for Play; the HUD state the studio then picks is shown first.
    setSession("");
    readInfo();
    $("playScript").value = "";
    showMarks();
    showControls();
  }
  return { start: start, frameTimes: frameTimes, play: play, pause: pause, seek: function (ms) { pause(); seek(ms); },
           now: function () { return now; }, playing: function () { return playing; }, session: function () { return session; } };
})();
