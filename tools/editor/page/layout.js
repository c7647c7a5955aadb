// Editing the layout: its values through the plug-in's own reading (in WebAssembly),
// the steps of undo they make, the whole radar's move and scale, dragging and
// nudging, and the panel that shows the element picked.
var state = null, selected = 0, whole = false;
var drag = null;

// ---- The layout in the WebAssembly module ----------------------------------------------
function openBytes(u8) {
  var p = toHeap(u8);
  var message = UTF8ToString(Module._EditorOpen(p, u8.length));
  Module._free(p);
  return message;
}
function layoutBytes() {
  var sp = Module._malloc(4);
  var p = Module._EditorBytes(sp);
  var out = HEAPU8.slice(p, p + HEAP32[sp >> 2]);
  Module._free(sp);
  return out;
}
function setValue(key, text, apply) {
  var k = cstr(key), v = cstr(text);
  Module._EditorSet(k, v, apply ? 1 : 0);
  Module._free(k); Module._free(v);
}
// The numbers come as doubles, never as text: a far value is still a number.
function readElementsFrom(s) {
  var n = Module._EditorNumbers() >> 3;
  s.elements.forEach(function (e, i) {
    var a = Array.prototype.slice.call(HEAPF64.subarray(n + i * 21, n + i * 21 + 21));
    e.used = a.slice(0, 4); e.box = a.slice(4, 8); e.sizeFactor = a[8]; e.colourUsed = a.slice(9, 13);
    seenOf(e, a);
  });
  return s;
}
function readState() { state = readElementsFrom(JSON.parse(UTF8ToString(Module._EditorState(1)))); }
// While dragging only the elements' places change; values and warnings follow on release.
function readElements() {
  var s = readElementsFrom(JSON.parse(UTF8ToString(Module._EditorState(0))));
  state.elements = s.elements;
  state.overlaps = s.overlaps;
}

// ---- Numbers as the layout writes them ------------------------------------------------
function parseNumber(text) {
  var t = String(text).trim().replace(",", ".");
  return /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t) ? parseFloat(t) : NaN;
}
// With a decimal comma, like the shipped file; at most four decimals, or
// `decimals` (a drag writes tenths: a pixel at any zoom is no finer a place).
function formatNumber(v, decimals) {
  var f = Math.pow(10, decimals === undefined ? 4 : decimals);
  var r = Math.abs(v) < 1e15 ? Math.round(v * f) / f : v;
  if (Object.is(r, -0)) r = 0;
  return String(r).replace(".", ",");
}
// Whether the plug-in reads the text as a number (its own reading, in C++).
function readable(text) {
  var p = cstr(text), ok = Module._EditorNumberReads(p) === 1;
  Module._free(p);
  return ok;
}
// The first of the pairs whose number the plug-in would not read, or null.
function unreadable(pairs) {
  for (var i = 0; i < pairs.length; ++i) if (!readable(pairs[i][1])) return pairs[i];
  return null;
}
// A typed number is written with a decimal comma; anything else as typed.
function typedText(text) {
  var t = text.trim();
  return /^[+-]?\d+\.\d+$/.test(t) ? t.replace(".", ",") : t;
}

// ---- The layout's steps of undo ----------------------------------------------------------
// A step keeps the span of bytes that changed since EditorMark, as it was and as it is.
function layoutChange() {
  var out = Module._malloc(20);
  Module._EditorChange(out);
  var at = HEAP32[out >> 2], was = HEAP32[(out >> 2) + 1], now = HEAP32[(out >> 2) + 2];
  var wasAt = HEAP32[(out >> 2) + 3] >>> 0, nowAt = HEAP32[(out >> 2) + 4] >>> 0;
  Module._free(out);
  return { at: at, was: HEAPU8.slice(wasAt, wasAt + was), now: HEAPU8.slice(nowAt, nowAt + now) };
}
function splice(at, length, u8) {
  var p = toHeap(u8);
  Module._EditorSplice(at, length, p, u8.length);
  Module._free(p);
  Module._EditorApply();
}
// The step of what changed since EditorMark; with `sources`, the layout came
// from another file (an opening), and undo puts back the source it had.
function layoutStep(sources) {
  var c = layoutChange();
  if (!c.was.length && !c.now.length && !sources) return;
  var step = {
    size: c.was.length + c.now.length,
    back: function () { splice(c.at, c.now.length, c.was); if (sources) useSource(sources[0]); changed(); },
    forth: function () {
      if (sources) step.leftUnsaved = layoutUnsaved();
      splice(c.at, c.was.length, c.now);
      if (sources) useSource(sources[1]);
      changed();
    },
    leftUnsaved: false
  };
  return step;
}
function edit(pairs) {
  if (!pairs.length || drag) return;
  Module._EditorMark();
  for (var i = 0; i < pairs.length; ++i) setValue(pairs[i][0], pairs[i][1], i === pairs.length - 1);
  var step = layoutStep();
  if (step) History.push(step);
  changed();
}
function changed() {
  readState();
  showPanel();
  schedule();
}

// The value a key's file text gives, or the value in use when the text is not a number.
function fileValue(key, used) {
  var v = state.values[key];
  var n = v && v.source === "file" ? parseNumber(v.text) : NaN;
  return isNaN(n) ? used : n;
}
function moveOf(axis) {
  var n = fileValue("Radar.Move." + axis, 0);
  return isNaN(n) ? 0 : n;
}

// ---- The whole radar: moved by Radar.Move, scaled about a corner of the map ----------
// The radar map's corner nearest the screen's edges, so that scaling keeps the
// radar where it was put: the lower-left one for the game's own place, the
// upper-right one after a drag to the top right. Layout units, Y up.
function anchorOf(elements) {
  var map = elements[0], x0 = map.used[0], x1 = x0 + map.used[2], y1 = map.used[1], y0 = y1 - map.used[3];
  var right = 640 - x1 < x0, top = 448 - y1 < y0;
  return [right ? x1 : x0, top ? y1 : y0, (top ? "upper " : "lower ") + (right ? "right" : "left")];
}
// Every radar element's place and size times s about the anchor, as key and text pairs.
function scalePairs(elements, moves, s) {
  var a = anchorOf(elements), pairs = [];
  elements.forEach(function (e) {
    for (var i = 0; i < 4; ++i) {
      if (!e.keys[i]) continue;
      var v = i < 2 ? a[i] + (e.used[i] - a[i]) * s - moves[i] : e.used[i] * s;
      pairs.push([e.keys[i], formatNumber(v, 1)]);
    }
  });
  return pairs;
}
function copyElements(elements) {
  return elements.map(function (e) { return { keys: e.keys, used: e.used.slice() }; });
}

// ---- The panel -------------------------------------------------------------------------------
function warningsFor(e) {
  var keys = e.keys.filter(Boolean).map(function (k) { return k.toLowerCase(); });
  var stem = e.colour ? e.colour.toLowerCase() + "." : null;
  return state.warnings.filter(function (w) {
    var k = w.key.toLowerCase();
    return keys.indexOf(k) >= 0 || (stem && k.indexOf(stem) === 0);
  }).map(function (w) { return w.text; });
}
var labels = ["X", "Y (top)", "Width", "Height"];
var shownWarnings = null;
function showPanel() {
  var list = $("elements");
  if (list.options.length !== state.elements.length + 1) {
    list.innerHTML = "";
    list.add(new Option("Whole radar", "whole"));
    state.elements.forEach(function (e, i) { list.add(new Option(e.name, String(i))); });
  }
  list.value = whole ? "whole" : String(selected);
  var e = state.elements[selected], box = $("values");
  box.innerHTML = "";
  $("colourRow").hidden = whole || !e.colour;
  $("ringHint").hidden = true;
  if (!whole) {
    // The black ring's Width and Height are its texture's: the plug-in draws it at the size factor.
    var ring = e.name === "Black ring";
    e.keys.forEach(function (key, i) {
      if (!key) return;
      var row = document.createElement("div"), label = document.createElement("label"), input = document.createElement("input");
      row.className = "row";
      label.textContent = ring && i >= 2 ? "Texture " + labels[i].toLowerCase() : labels[i];
      label.title = key;
      input.type = "text";
      input.id = "value" + i;
      input.dataset.key = key;
      input.title = key;
      input.value = state.values[key] ? state.values[key].text : "";
      input.setAttribute("aria-label", key);
      input.addEventListener("change", function () { edit([[key, typedText(input.value)]]); });
      label.htmlFor = input.id;
      row.appendChild(label); row.appendChild(input);
      box.appendChild(row);
    });
    if (ring) {
      $("ringHint").hidden = false;
      $("ringHint").textContent = "Texture width " + formatNumber(e.used[2], 1) + " and height " + formatNumber(e.used[3], 1) +
        " are before Veldrane's size factor: it draws them × " + formatNumber(e.sizeFactor, 4) + " from a corner " +
        formatNumber(e.used[0] - e.box[0], 1) + " units beyond X and Y, so the box you see is " +
        formatNumber(e.box[2] - e.box[0], 1) + " × " + formatNumber(e.box[1] - e.box[3], 1) + " units.";
    }
    if (e.colour) {
      // The colour the plug-in draws with: the game's own for a part it does not use.
      var c = e.colourUsed;
      $("colour").value = "#" + c.slice(0, 3).map(function (v) { return (v < 16 ? "0" : "") + v.toString(16); }).join("");
      $("alpha").value = String(c[3]);
      $("alphaOut").textContent = String(c[3]);
    }
  }
  $("scaleHint").textContent = "Scaling changes every part's place and size in one step, about the " + anchorOf(state.elements)[2] +
    " corner of the radar map, the one nearest the screen's edges, so that the radar stays where you put it (the circle marks it " +
    "when Whole radar is picked); pick \"Whole radar\" in the list to drag it (through Radar.Move) or resize it by its corner handle.";
  $("moveX").value = state.values["Radar.Move.X"].text;
  $("moveY").value = state.values["Radar.Move.Y"].text;
  var ew = $("elementWarnings");
  ew.innerHTML = "";
  if (!whole) warningsFor(e).forEach(function (w) { var d = document.createElement("div"); d.className = "warn"; d.textContent = w; ew.appendChild(d); });
  // A nudge seldom changes the warnings: the list is built again only when they do.
  var shown = state.warningCount + "\n" + state.warnings.map(function (w) { return w.text; }).join("\n");
  if (shown === shownWarnings) return;
  shownWarnings = shown;
  var all = $("warnings"), listed = 0;
  all.innerHTML = "";
  state.warnings.forEach(function (w, i) {
    if (i >= 200) return;
    var d = document.createElement("div"); d.className = "warn"; d.textContent = w.text; all.appendChild(d); ++listed;
  });
  if (state.warningCount > listed) {
    var more = document.createElement("div");
    more.className = "hint";
    more.textContent = "… and " + (state.warningCount - listed) + " more, about keys Veldrane does not read or keys already " +
      "warned about above; veldrane-preview lists every one (Veldrane's log names only the keys it reads).";
    all.appendChild(more);
  }
  if (!state.warningCount) all.textContent = "None: Veldrane uses every value as written.";
}

// ---- Mouse and keys ------------------------------------------------------------------------------------
function screenPoint(ev) {
  var r = overlay.getBoundingClientRect();
  return { x: (ev.clientX - r.left) / zoom, y: (ev.clientY - r.top) / zoom };
}
function near(p, h, d) { return Math.abs(p.x - h.x) <= d && Math.abs(p.y - h.y) <= d; }
function hit(p) {
  var e = state.elements[selected];
  if (whole) {
    var wh = wholeHandle(), wr = wholeRect();
    if (wh && near(p, wh, 7)) return { whole: true, handle: wh.kind };
    if (wr && p.x >= wr.x && p.x <= wr.x + wr.w && p.y >= wr.y && p.y <= wr.y + wr.h) return { whole: true, handle: null, index: pick(p) };
  } else if (e && e.keys[2]) {
    var hs = handlesOf(rectOf(e));
    for (var i = 0; i < hs.length; ++i) if (near(p, hs[i], 6)) return { index: selected, handle: hs[i].kind };
  }
  var best = pick(p);
  return best < 0 ? null : { index: best, handle: null };
}
// The smallest element under the point, or -1.
function pick(p) {
  var best = -1, area = Infinity;
  state.elements.forEach(function (e, i) {
    var r = rectOf(e), x0 = Math.min(r.x, r.x + r.w) - 2, x1 = Math.max(r.x, r.x + r.w) + 2;
    var y0 = Math.min(r.y, r.y + r.h) - 2, y1 = Math.max(r.y, r.y + r.h) + 2;
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1 && (x1 - x0) * (y1 - y0) < area) { best = i; area = (x1 - x0) * (y1 - y0); }
  });
  return best;
}
function startValues(e) {
  var v = [];
  for (var i = 0; i < 4; ++i) {
    var key = e.keys[i];
    if (!key) { v.push(0); continue; }
    var move = i === 0 ? moveOf("X") : i === 1 ? moveOf("Y") : 0;
    v.push(fileValue(key, e.used[i] - (i < 2 ? move : 0)));
  }
  return v;
}
overlay.addEventListener("mousedown", function (ev) {
  if (ev.button !== 0) return;
  overlay.focus({ preventScroll: true });
  ev.preventDefault();
  var p = screenPoint(ev), h = hit(p);
  if (!h) return;
  Module._EditorMark();
  drag = { start: p, handle: h.handle, moved: false, whole: !!h.whole, index: h.index };
  if (drag.whole) {
    drag.moves = [moveOf("X"), moveOf("Y")];
    drag.elements = copyElements(state.elements);
    drag.anchor = anchorPoint();
    drag.corner = wholeHandle();
  } else {
    selected = h.index;
    drag.values = startValues(state.elements[selected]);
    showPanel();
  }
  drawOverlay();
});
// Pointer moves are taken once a frame: the last one counts. Each frame starts
// from the file as the drag found it, so a key whose value comes back to where
// it was keeps its own text.
function applyDrag() {
  var p = drag.point;
  drag.point = null;
  var du = (p.x - drag.start.x) * 640 / W, dv = (p.y - drag.start.y) * 448 / H;
  var pairs = [];
  if (drag.whole && drag.handle) {
    // Along the line from the anchor to the corner handle.
    var ax = drag.corner.x - drag.anchor.x, ay = drag.corner.y - drag.anchor.y;
    var s = ((p.x - drag.anchor.x) * ax + (p.y - drag.anchor.y) * ay) / (ax * ax + ay * ay);
    if (!(s > 0.05)) s = 0.05;
    drag.scale = s;
    pairs = scalePairs(drag.elements, drag.moves, s);
    if (unreadable(pairs)) return;
  } else if (drag.whole) {
    var m = valuesOfSeen(state.elements[0], du, dv);
    if (du !== 0) pairs.push(["Radar.Move.X", formatNumber(drag.moves[0] + m[0], 1)]);
    if (dv !== 0) pairs.push(["Radar.Move.Y", formatNumber(drag.moves[1] - m[1], 1)]);
  } else {
    var e = state.elements[selected], f = e.sizeFactor || 1, v = valuesOfSeen(e, du, dv);
    var deltas = drag.handle ? [0, 0, drag.handle.indexOf("w") >= 0 ? v[2] / f : 0, drag.handle.indexOf("h") >= 0 ? v[3] / f : 0]
                             : [v[0], -v[1], 0, 0];
    for (var i = 0; i < 4; ++i) {
      if (deltas[i] !== 0 && e.keys[i]) pairs.push([e.keys[i], formatNumber(drag.values[i] + deltas[i], 1)]);
    }
  }
  Module._EditorRevert();
  pairs.forEach(function (kv) { setValue(kv[0], kv[1], false); });
  Module._EditorApply();
  drag.moved = drag.moved || du !== 0 || dv !== 0;
  readElements();
  schedule();
}
window.addEventListener("mousemove", function (ev) {
  if (!drag) return;
  drag.point = screenPoint(ev);
  schedule();
});
window.addEventListener("mouseup", function (ev) {
  if (!drag) return;
  drag.point = screenPoint(ev);
  applyDrag();
  var ended = drag, step = ended.moved && layoutStep();
  drag = null;
  if (step) {
    History.push(step);
  } else if (ended.whole && !ended.handle && ended.index >= 0) {
    // A click on a part of the whole radar selects that part.
    whole = false;
    selected = ended.index;
  }
  changed();
});
window.addEventListener("keydown", function (ev) {
  var tag = ev.target && ev.target.tagName;
  var typing = tag === "INPUT" && ev.target.type !== "file";
  // Undo and Redo while a drag is under way do nothing (History's rule).
  if ((ev.ctrlKey || ev.metaKey) && (ev.key === "z" || ev.key === "Z") && !typing) { ev.preventDefault(); if (ev.shiftKey) History.forth(); else History.back(); return; }
  if ((ev.ctrlKey || ev.metaKey) && (ev.key === "y" || ev.key === "Y") && !typing) { ev.preventDefault(); History.forth(); return; }
  // In a field or the element list the arrow keys are theirs.
  if (tag === "INPUT" || tag === "SELECT" || tag === "TEXTAREA") return;
  var step = ev.shiftKey ? 10 : 1, dx = 0, dy = 0;
  if (ev.key === "ArrowLeft") dx = -step; else if (ev.key === "ArrowRight") dx = step;
  else if (ev.key === "ArrowUp") dy = step; else if (ev.key === "ArrowDown") dy = -step;
  else return;
  ev.preventDefault();
  if (drag) return;
  var pairs = [];
  if (whole) {
    if (dx) pairs.push(["Radar.Move.X", formatNumber(moveOf("X") + dx)]);
    if (dy) pairs.push(["Radar.Move.Y", formatNumber(moveOf("Y") + dy)]);
  } else {
    var e = state.elements[selected], v = startValues(e);
    if (dx) pairs.push([e.keys[0], formatNumber(v[0] + dx)]);
    if (dy) pairs.push([e.keys[1], formatNumber(v[1] + dy)]);
  }
  var bad = unreadable(pairs);
  if (bad) { showMessage(bad[0] + " would be " + bad[1] + ", which Veldrane cannot read (past the largest number it reads, about 3.4e38). Nothing was changed."); return; }
  edit(pairs);
});
