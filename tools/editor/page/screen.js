// What the screen shows: the HUD the plug-in draws, and the layout's boxes and handles
// over it; the screen size, zoom and background; the widescreen fix.
var screen = $("screen"), overlay = $("overlay"), ctx = screen.getContext("2d"), octx = overlay.getContext("2d");
var W = 1280, H = 720, zoom = 1, zoomChosen = false;
var drawnBox = null, pending = false, needFull = true;

// ---- The screen the player has ------------------------------------------------------------
// With the widescreen fix the player sees each element elsewhere than the
// values the plug-in reads put it in the game as it is: its box as seen (in
// the units of the game as it is), and how far a unit of each value moves it.
function seenOf(e, numbers) {
  e.seen = numbers.slice(13, 17);
  e.seenPerUnit = numbers.slice(17, 21);
}
// A movement on the screen, in the units of the game as it is, in the values
// of element `e` (the radar map for the whole radar): [x, y, width, height].
function valuesOfSeen(e, du, dv) {
  var k = e.seenPerUnit;
  return [du / k[0], dv / k[1], du / k[2], dv / k[3]];
}
function setScreenFix() {
  Module._EditorScreenFix(+$("screenFix").value);
  needFull = true;
  changed();
}

// ---- Geometry: layout units to the screen's pixels ----------------------------------------
function rectOf(e) {
  var sx = W / 640, sy = H / 448, b = e.seen || e.box;
  return { x: b[0] * sx, y: H - b[1] * sy, w: (b[2] - b[0]) * sx, h: (b[1] - b[3]) * sy };
}
function radarBox(margin) {
  var box = null, m = margin === undefined ? 8 * W / 640 + 4 : margin;
  state.elements.forEach(function (e) {
    var r = rectOf(e);
    var b = { x0: Math.min(r.x, r.x + r.w) - m, y0: Math.min(r.y, r.y + r.h) - m,
              x1: Math.max(r.x, r.x + r.w) + m, y1: Math.max(r.y, r.y + r.h) + m };
    if (!isFinite(b.x0 + b.x1 + b.y0 + b.y1)) return;
    box = box ? { x0: Math.min(box.x0, b.x0), y0: Math.min(box.y0, b.y0), x1: Math.max(box.x1, b.x1), y1: Math.max(box.y1, b.y1) } : b;
  });
  return box;
}
function wholeRect() {
  var b = radarBox(0);
  return b ? { x: b.x0, y: b.y0, w: b.x1 - b.x0, h: b.y1 - b.y0 } : null;
}
function anchorPoint() {
  var a = anchorOf(state.elements).seen;
  return { x: a[0] * W / 640, y: H - a[1] * H / 448 };
}

// ---- Drawing ---------------------------------------------------------------------------------
function schedule() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(function () { pending = false; draw(); });
}
function drawPart(x0, y0, x1, y1) {
  x0 = Math.max(0, Math.floor(x0)); y0 = Math.max(0, Math.floor(y0));
  x1 = Math.min(W, Math.ceil(x1)); y1 = Math.min(H, Math.ceil(y1));
  if (x1 <= x0 || y1 <= y0) return;
  var w = x1 - x0, h = y1 - y0;
  var p = Module._EditorDraw(x0, y0, w, h), c = Module._EditorChanged() >> 2;
  // Only what changed since the screen was drawn goes to the canvas.
  if (HEAP32[c + 2] > 0 && HEAP32[c + 3] > 0) {
    ctx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, p, w * h * 4), w, h), x0, y0,
                     HEAP32[c], HEAP32[c + 1], HEAP32[c + 2], HEAP32[c + 3]);
  }
}
// How long each frame's work took (the last 1000), for the benchmark.
var frameTimes = [];
function draw() {
  var began = performance.now();
  if (drag && drag.point) applyDrag();
  var box = radarBox();
  // Only the radar's part of the screen changes between frames.
  if (needFull || !box || !drawnBox) {
    drawPart(0, 0, W, H);
    needFull = false;
  } else {
    drawPart(Math.min(box.x0, drawnBox.x0), Math.min(box.y0, drawnBox.y0),
             Math.max(box.x1, drawnBox.x1), Math.max(box.y1, drawnBox.y1));
  }
  drawnBox = box;
  drawOverlay();
  screen.dataset.frames = String(Number(screen.dataset.frames || 0) + 1);
  // When the first frame was on the screen, for the benchmark.
  if (!document.body.dataset.firstFrame) document.body.dataset.firstFrame = String(performance.now());
  frameTimes.push(performance.now() - began);
  if (frameTimes.length > 1000) frameTimes.shift();
}
function handlesOf(r) {
  return [{ kind: "w", x: r.x + r.w, y: r.y + r.h / 2 }, { kind: "h", x: r.x + r.w / 2, y: r.y + r.h },
          { kind: "wh", x: r.x + r.w, y: r.y + r.h }];
}
// The whole radar has one handle, at its corner across from the anchor.
function wholeHandle() {
  var r = wholeRect(), a = anchorOf(state.elements).name;
  if (!r) return null;
  return { kind: "scale", x: /right/.test(a) ? r.x : r.x + r.w, y: /upper/.test(a) ? r.y + r.h : r.y };
}
function drawOverlay() {
  octx.clearRect(0, 0, W, H);
  state.elements.forEach(function (e, i) {
    var r = rectOf(e), on = !whole && i === selected;
    octx.lineWidth = on ? 2 : 1;
    octx.setLineDash(on ? [] : [4, 3]);
    octx.strokeStyle = on ? "#ffe14d" : warningsFor(e).length ? "#ff6a4d" : "rgba(255,255,255,0.35)";
    octx.strokeRect(r.x, r.y, r.w, r.h);
  });
  drawOverlaps();
  octx.setLineDash([]);
  octx.fillStyle = "#ffe14d";
  if (whole) {
    var r = wholeRect(), h = wholeHandle(), a = anchorPoint();
    if (!r) return;
    octx.lineWidth = 2;
    octx.strokeStyle = "#ffe14d";
    octx.strokeRect(r.x, r.y, r.w, r.h);
    octx.fillRect(h.x - 5, h.y - 5, 10, 10);
    // The anchor the radar scales about.
    octx.beginPath();
    octx.arc(a.x, a.y, 5, 0, 2 * Math.PI);
    octx.stroke();
    return;
  }
  var e = state.elements[selected];
  if (e && e.keys[2]) handlesOf(rectOf(e)).forEach(function (h) { octx.fillRect(h.x - 4, h.y - 4, 8, 8); });
}

// Where the plug-in's own HUD lies over the radar: the part it hides filled,
// its place outlined and named. On the overlay only, never in the picture.
function drawOverlaps() {
  if (!state.overlaps || !state.overlaps.length) return;
  octx.save();
  var outlined = {}, labelled = {};
  octx.fillStyle = "rgba(255, 59, 48, 0.4)";
  state.overlaps.forEach(function (o) { var s = rectOf({ box: o.shared }); octx.fillRect(s.x, s.y, s.w, s.h); });
  octx.setLineDash([6, 3]);
  octx.lineWidth = 2;
  octx.strokeStyle = octx.fillStyle = "#ff3b30";
  octx.font = "bold " + Math.max(12, Math.round(12 / zoom)) + "px system-ui, sans-serif";
  state.overlaps.forEach(function (o) {
    o.places.forEach(function (b) {
      var key = o.hud + ":" + b.join();
      if (outlined[key]) return;
      outlined[key] = true;
      var r = rectOf({ box: b }), x = Math.min(r.x, r.x + r.w), y = Math.min(r.y, r.y + r.h);
      octx.strokeRect(r.x, r.y, r.w, r.h);
      if (labelled[o.hud]) return;
      labelled[o.hud] = true;
      octx.fillText(o.hud, x, y > 16 ? y - 4 : Math.max(y + Math.abs(r.h), 0) + 14);
    });
  });
  octx.restore();
}

// ---- Screen size and background ------------------------------------------------------------------
var picture = null;
function applySize() {
  var v = $("size").value, custom = v === "custom";
  $("typedSize").hidden = !custom;
  var w = custom ? parseInt($("width").value, 10) : parseInt(v.split("x")[0], 10);
  var h = custom ? parseInt($("height").value, 10) : parseInt(v.split("x")[1], 10);
  if (!(w >= 320 && w <= 7680 && h >= 240 && h <= 4320)) { showMessage("A screen size is 320 × 240 to 7680 × 4320."); return; }
  W = w; H = h;
  screen.width = overlay.width = W; screen.height = overlay.height = H;
  // Until the player picks a zoom, a screen larger than the window is fitted to it.
  if (!zoomChosen) {
    var stage = $("stage");
    $("zoom").value = W <= stage.clientWidth - 4 && H <= stage.clientHeight - 4 ? "1" : "fit";
  }
  applyZoom();
  applyBackground();
  // The widescreen fix follows the new size (the module read the layout again
  // under it): the boxes as seen change with it.
  if (+$("screenFix").value) changed();
}
// The game fills the player's screen: start at this screen's size in device
// pixels, a listed size or else a typed one.
function startAtScreenSize() {
  var ratio = window.devicePixelRatio || 1;
  var w = Math.round(window.screen.width * ratio), h = Math.round(window.screen.height * ratio);
  if (!(w >= 320 && w <= 7680 && h >= 240 && h <= 4320)) return;
  var listed = Array.prototype.some.call($("size").options, function (o) { return o.value === w + "x" + h; });
  $("size").value = listed ? w + "x" + h : "custom";
  if (!listed) { $("width").value = String(w); $("height").value = String(h); }
}
function applyZoom() {
  var stage = $("stage");
  zoom = $("zoom").value === "fit" ? Math.min(1, (stage.clientWidth - 4) / W, (stage.clientHeight - 4) / H) : 1;
  [screen, overlay].forEach(function (c) { c.style.width = (W * zoom) + "px"; c.style.height = (H * zoom) + "px"; });
}
// A dropped screenshot is stretched to the screen size, as the game fills the screen.
function applyBackground() {
  if (picture) {
    var c = document.createElement("canvas");
    c.width = W; c.height = H;
    var cc = c.getContext("2d");
    cc.drawImage(picture, 0, 0, W, H);
    var p = toHeap(new Uint8Array(cc.getImageData(0, 0, W, H).data.buffer));
    Module._EditorBackground(W, H, p);
    Module._free(p);
  } else {
    Module._EditorBackground(W, H, 0);
  }
  needFull = true;
  schedule();
}
