// The whole HUD and re-skinning in the layout editor page, headless in Debian's
// chromium or (BROWSER=firefox) its firefox-esr. Run by CTest (label browser) with:
//   EDITOR_PAGE     the built "Layout editor.html"
//   DATA_DIR        dist/Veldrane (the shipped INI files and dictionaries)
//   PREVIEW         the preview's command line before its arguments (emulator, program, Veldrane.asi)
//   TXD_TOOL        the txd tool's command line before its arguments (emulator, program)
//   SCREENSHOT_DIR  where the pictures of the page go (dist/preview)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { closeBrowser, differences, gauge, launchBrowser, openPage, pickDictionary, pngFile, pngPixels, previewFrames,
         screenPixels, toolBuild } from "./browsers.mjs";

const env = process.env;
const DICTIONARIES = ["health.txd", "armour.txd", "wanted.txd", "misc.txd", "weapon.txd", "about.txd"];
let context;

before(async () => {
  context = await launchBrowser({ width: 1640, height: 900 }, { acceptDownloads: true });
});

after(() => closeBrowser(context));

// Each state of the page, the part of one preview session that reaches it
// (ending on its frame), and the ring's health count (twentieths) then; armour
// is 0 throughout. The about slides and the ring's first quarters come early in
// a session; each later state waits for the one before to be over. All at once
// is everything that can show together: a money change would hide the weapon.
const STATES = [
  ["about", "wait 5000", 20],
  ["all", "wanted 3\nweapon 31\nammo 30 120\nkey phone on\nwait 100\nkey phone off\nwait 900\nhealth 45\nwait 300", 9],
  // Past the slides, the phone and the flash, the wanted level back to none and steady, the fists' icon gone.
  ["quiet", "health 100\nwanted 0\nweapon 0\nwait 40000", 20],
  ["weaponWanted", "wanted 3\nweapon 31\nammo 30 120\nwait 300", 20],
  ["blink", "wanted 0\nwait 6000\nwanted 3\nwait 1350", 20],
  ["phone", "wanted 0\nwait 6000\nkey phone on\nwait 100\nkey phone off\nwait 1200", 20],
  ["money", "wait 9000\nmoney 1250\nwait 400", 20],
  ["hit", "wait 9000\nhealth 45\nwait 300", 9],
];

test("every HUD state is drawn as the preview draws it", async () => {
  const frames = previewFrames(STATES.map(([state, script]) => script + "\nframe " + state + "\n").join(""));
  assert.equal(frames.length, STATES.length);
  const page = await openPage(context);
  const drawnStates = {};
  for (const [i, [state, , health]] of STATES.entries()) {
    await gauge(page, health, 0);
    await page.selectOption("#hudPreset", state);
    const drawn = await screenPixels(page, { drawNow: true });
    const frame = await pngPixels(context, frames[i]);
    assert.equal(frame.width * frame.height * 4, drawn.length, state);
    const { worst, count } = differences(drawn, frame.data);
    assert.ok(worst <= 1, `${state}: a channel differs by ${worst} (${count} channels by more than 1)`);
    drawnStates[state] = drawn;
  }
  // Not the same picture each time: each state shows something the quiet one does not.
  for (const state of ["about", "all", "weaponWanted", "blink", "phone", "money", "hit"]) {
    assert.ok(differences(drawnStates[state], drawnStates.quiet).count > 200, `${state} looks like the quiet state`);
  }
  assert.ok(differences(drawnStates.weaponWanted, drawnStates.blink).count > 200, "the blink shows the stars");
  await page.close();
});

test("the screenshots of three states", async () => {
  const page = await openPage(context);
  await gauge(page, 14, 6);
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  for (const [state, file] of [["weaponWanted", "hud-weapon-wanted.png"], ["money", "hud-money-phone.png"],
                               ["all", "hud-all-at-once.png"]]) {
    await page.selectOption("#hudPreset", state);
    if (state === "money") await page.check("#hudPhone");
    await page.evaluate(() => Editor.drawNow());
    await page.screenshot({ path: path.join(env.SCREENSHOT_DIR, file) });
  }
  await page.close();
});

// ---- The workers on one clock ----------------------------------------------------------

// A session of the preview's script language, and the same session for the
// page: each change at its moment after the attach (a script starts 1.8 s in),
// and the frames to compare. The phone's thread is started by the key watcher,
// so its rise, hold and fall come only from the two running together; past the
// about slides, then a wanted level that flashes.
const SCRIPT_START = 1800;
const SESSION = [
  ["wait", 45000],
  ["key phone", 1], ["wait", 100], ["key phone", 0],
  ["wait", 450], ["frame", "rising"],
  ["wait", 1450], ["frame", "holding"],
  ["wait", 4200], ["frame", "falling"],
  ["wanted", 2], ["wait", 800], ["frame", "flash dark"],
  ["wait", 500], ["frame", "flash lit"],
  ["wait", 3000], ["frame", "phone gone"],
];

test("the page at any moment of a session is the preview's frame at that moment", async () => {
  let script = "", at = SCRIPT_START;
  const changes = [], moments = [];
  for (const [word, value] of SESSION) {
    if (word === "wait") { script += `wait ${value}\n`; at += value; }
    else if (word === "frame") { script += `frame ${value}\n`; moments.push([value, at]); }
    else { script += word === "key phone" ? `key phone ${value ? "on" : "off"}\n` : `${word} ${value}\n`; changes.push([at, word, value]); }
  }
  const frames = previewFrames(script);
  assert.equal(frames.length, moments.length);
  const page = await openPage(context);
  await gauge(page, 20, 0);
  const drawn = [];
  for (const [i, [label, moment]] of moments.entries()) {
    const pixels = await page.evaluate(({ changes, moment }) => {
      Module._StudioTimelineClear();
      for (const [at, word, value] of changes) {
        const w = Module._malloc(16);
        Module.stringToUTF8(word, w, 16);
        Module._StudioTimelineAdd(at, w, value, 0);
        Module._free(w);
      }
      Module._StudioTimelineShow(moment);
      return true;
    }, { changes, moment });
    assert.ok(pixels);
    const screen = await screenPixels(page, { drawNow: true });
    const frame = await pngPixels(context, frames[i]);
    assert.equal(frame.width * frame.height * 4, screen.length, label);
    const { worst, count } = differences(screen, frame.data);
    assert.ok(worst <= 1, `${label} (${moment} ms after the attach): a channel differs by ${worst} (${count} channels by more than 1)`);
    drawn.push(screen);
    if (label === "rising") {
      // The screen as drawn, whole: the page's panels cover its right-hand side.
      const png = await page.evaluate(() => document.getElementById("screen").toDataURL("image/png"));
      fs.writeFileSync(path.join(env.SCREENSHOT_DIR, "hud-phone-rising.png"), Buffer.from(png.split(",")[1], "base64"));
    }
  }
  // The moments differ where the phone moves and the stars blink.
  for (const [a, b] of [[0, 1], [1, 2], [3, 4], [2, 5]]) {
    assert.ok(differences(drawn[a], drawn[b]).count > 200, `${moments[a][0]} looks like ${moments[b][0]}`);
  }
  await page.close();
});

// ---- Re-skinning ---------------------------------------------------------------------

// An 8-bit RGBA PNG, each pixel from `colour(x, y)`.
const png = pngFile;

async function saveDictionary(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#txdSave")]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

// Drops a file onto a texture's row, as a player's drag and drop does.
async function dropOnTexture(page, texture, name, bytes) {
  await page.evaluate(async ({ texture, name, b64 }) => {
    const row = document.querySelector(`.texture[data-name="${texture}"]`);
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name, { type: "image/png" }));
    row.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    row.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { texture, name, b64: bytes.toString("base64") });
  await page.waitForFunction(() => document.getElementById("studioMessage").textContent);
}

test("every dictionary, shipped or opened, saves unedited byte for byte", async () => {
  const page = await openPage(context);
  for (const file of DICTIONARIES) {
    const shippedBytes = fs.readFileSync(path.join(env.DATA_DIR, file));
    await pickDictionary(page, file);
    const saved = await saveDictionary(page);
    assert.equal(saved.name, file);
    assert.ok(saved.bytes.equals(shippedBytes), `${file} as shipped`);
  }
  // A player's own file, opened: the same bytes back, and its textures listed.
  const own = fs.readFileSync(path.join(env.DATA_DIR, "weapon.txd"));
  await page.setInputFiles("#txdOpen", { name: "WEAPON.TXD", mimeType: "application/octet-stream", buffer: own });
  await page.waitForFunction(() => /Opened/.test(document.getElementById("studioMessage").textContent));
  assert.equal(await page.inputValue("#txdPick"), "4");
  const rows = await page.$$eval(".texture", (rs) => rs.map((r) => r.textContent));
  assert.equal(rows.length, 44);
  assert.ok(rows.some((r) => r.includes("m4") && r.includes("weapon icon")), rows.join("\n"));
  assert.ok((await saveDictionary(page)).bytes.equals(own));
  await page.close();
});

test("a dropped PNG shows at once in every state and saves as the txd tool builds it", async () => {
  const page = await openPage(context);
  await pickDictionary(page, "wanted.txd");
  const w3 = await page.$eval('.texture[data-name="w3"] .name', (n) => n.textContent);
  const [, width, height] = w3.match(/(\d+) × (\d+)/).map(Number);
  const picture = png(width, height, (x, y) => [255, (x * 8) & 255, 0, 255]);
  const before = {};
  for (const state of ["weaponWanted", "all"]) {
    await page.selectOption("#hudPreset", state);
    before[state] = await screenPixels(page, { drawNow: true });
  }
  await dropOnTexture(page, "w3", "stars.png", picture);
  assert.match(await page.textContent("#studioMessage"), /w3 now shows stars\.png/);
  assert.ok(Number(await page.evaluate(() => document.body.dataset.reskinMs)) > 0);
  // The wanted panel of both states shows the new picture: orange where the stars were.
  for (const state of ["weaponWanted", "all"]) {
    await page.selectOption("#hudPreset", state);
    const after = await screenPixels(page, { drawNow: true });
    let orange = 0;
    for (let i = 0; i < after.length; i += 4) {
      if (after[i] > 240 && after[i + 2] < 20 && (after[i] !== before[state][i] || after[i + 2] !== before[state][i + 2])) ++orange;
    }
    assert.ok(orange > 1000, `${state}: ${orange} pixels show the new picture`);
  }
  if (env.SCREENSHOT_DIR) {
    await page.selectOption("#hudPreset", "weaponWanted");
    await page.evaluate(() => {
      Editor.drawNow();
      document.querySelector('.texture[data-name="w3"]').scrollIntoView({ block: "center" });
    });
    await page.screenshot({ path: path.join(env.SCREENSHOT_DIR, "hud-reskin.png") });
  }
  const saved = await saveDictionary(page);
  // The txd tool's build of the shipped dictionary's pictures with w3 replaced.
  assert.ok(saved.bytes.equals(toolBuild("wanted.txd", { "w3.png": picture }).bytes), "the page's save and the build differ");
  await page.close();
});

test("a refused file gets one message and changes nothing", async () => {
  const page = await openPage(context);
  await pickDictionary(page, "misc.txd");
  const ring = await page.$eval('.texture[data-name="ring"] .name', (n) => n.textContent);
  const [, width, height] = ring.match(/(\d+) × (\d+)/).map(Number);
  const big = Buffer.alloc(Math.round(16.2 * 1024 * 1024));
  png(4, 4, () => [0, 0, 0, 255]).copy(big);
  // A header of 65536 x 65536 and nothing after it.
  const giant = png(1, 1, () => [0, 0, 0, 255]).subarray(0, 33);
  giant.writeUInt32BE(65536, 16);
  giant.writeUInt32BE(65536, 20);
  const cut = png(width, height, (x) => [x & 255, 0, 0, 255]);
  const cases = [
    ["not a power of two", "wide.png", png(width + 3, height, () => [0, 255, 0, 255]), /not a power of two/],
    ["past the largest side", "huge.png", png(4096, 4, () => [0, 255, 0, 255]), /'huge\.png': 4096x4 is too large \(at most 2048/],
    ["not a PNG", "ring.png", Buffer.from("GIF89a this is no PNG"), /not a PNG/],
    ["too large a file", "big.png", big, /it is 16\.2 MB, and a texture's PNG may be at most 16 MB/],
    ["a header too large", "giant.png", giant, /'giant\.png': 65536x65536 is too large/],
    ["cut short", "cut.png", cut.subarray(0, cut.length - 20), /'cut\.png': the file is cut short/],
  ];
  await page.selectOption("#hudPreset", "all");
  const before = await screenPixels(page, { drawNow: true });
  for (const [name, file, bytes, why] of cases) {
    await page.evaluate(() => { document.getElementById("studioMessage").textContent = ""; });
    await dropOnTexture(page, "ring", file, bytes);
    const shown = await page.$eval("#studioMessage", (m) => ({ text: m.textContent, bad: m.className === "bad" }));
    assert.ok(shown.bad, name);
    assert.match(shown.text, why, name);
    assert.match(shown.text, /Nothing was changed/, name);
    assert.ok(!shown.text.includes("\n"), name);
    assert.ok(!shown.text.includes("/tmp"), `${name}: ${shown.text}`);
    assert.equal(differences(await screenPixels(page, { drawNow: true }), before).count, 0, name);
    assert.ok((await saveDictionary(page)).bytes.equals(fs.readFileSync(path.join(env.DATA_DIR, "misc.txd"))), name);
  }
  // A dictionary the plug-in does not load, and one that is not a dictionary.
  for (const [name, bytes, why] of [["hud.txd", fs.readFileSync(path.join(env.DATA_DIR, "misc.txd")), /not one of/],
                                    ["misc.txd", Buffer.from("not a dictionary"), /cannot be used/]]) {
    await page.setInputFiles("#txdOpen", { name, mimeType: "application/octet-stream", buffer: bytes });
    await page.waitForFunction(() => document.getElementById("studioMessage").className === "bad");
    assert.match(await page.textContent("#studioMessage"), why, name);
    assert.equal(differences(await screenPixels(page, { drawNow: true }), before).count, 0, name);
    await page.evaluate(() => { document.getElementById("studioMessage").className = ""; });
  }
  await page.close();
});

// ---- The page against the preview's drawing, over many layouts ------------------------

// A small generator of its own, so that every run draws the same layouts.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, between: (lo, hi) => lo + (hi - lo) * next(), pick: (list) => list[Math.floor(next() * list.length)] };
}

const RADAR_KEYS = ["Radar.Ring.Part1", "Radar.Ring.Part2", "Radar.Ring.Part3", "Radar.Ring.Part4", "Radar.Main",
                    "Radar.RingPlane", "Radar.ZPosBar.BackTexture", "Radar.MainBlackRing"]
  .flatMap((e) => [".X", ".Y", ".X-scale", ".Y-scale"].map((k) => e + k)).concat(["Radar.ZPosBar.Bar.X", "Radar.ZPosBar.Bar.Y"]);

// The shipped file with each key's value (its first [MAIN] line) set as given.
function withValues(text, values) {
  for (const [key, value] of Object.entries(values)) {
    const re = new RegExp("^(" + key.replace(/\./g, "\\.") + "\\s*=)[^\\r\\n]*", "mi");
    assert.match(text, re, key);
    text = text.replace(re, (_, head) => head + value);
  }
  return text;
}

// Layouts a player makes: the shipped one; then, one in two, the whole radar
// scaled by a whole percentage and moved as the page's own "Scale by" and drag
// write it, in tenths (the first of them "Scale by 120" alone); the others moved
// and scaled by odd amounts, some parts moved on their own, written with one to
// four decimals, a comma or a point. And a gauge for each.
function generatedLayouts(count, seed) {
  const random = generator(seed);
  const shippedText = fs.readFileSync(path.join(env.DATA_DIR, "Radar.ini"), "latin1");
  const value = (key) => Number(shippedText.match(new RegExp("^" + key.replace(/\./g, "\\.") + "\\s*=([^\\r\\n]*)", "mi"))[1]
    .trim().replace(",", "."));
  const odd = (v) => {
    const text = v.toFixed(random.pick([1, 2, 3, 4]));
    return random.next() < 0.7 ? text.replace(".", ",") : text;
  };
  const tenths = (v) => String(Math.round(v * 10) / 10).replace(".", ",");
  const anchor = [value("Radar.Main.X"), value("Radar.Main.Y") - value("Radar.Main.Y-scale")];
  const layouts = [{ text: shippedText, health: 20, armour: 10 }];
  for (let n = 1; n < count; ++n) {
    const pageMade = n % 2 === 1;
    const s = n === 1 ? 1.2 : pageMade ? Math.round(random.between(50, 200)) / 100 : random.between(0.5, 2);
    const moves = n === 1 ? [0, 0] : [random.between(-60, 420), random.between(-40, 260)];
    const written = pageMade ? tenths : odd;
    const values = { "Radar.Move.X": written(moves[0]), "Radar.Move.Y": written(moves[1]) };
    for (const key of RADAR_KEYS) {
      const axis = /\.X$/.test(key) ? 0 : /\.Y$/.test(key) ? 1 : -1;
      let v = axis < 0 ? value(key) * s : anchor[axis] + (value(key) - anchor[axis]) * s;
      if (!pageMade && random.next() < 0.15) v += random.between(-25, 25);
      values[key] = written(v);
    }
    layouts.push({ text: withValues(shippedText, values), health: Math.floor(random.between(0, 21)),
                   armour: Math.floor(random.between(0, 21)) });
  }
  return layouts;
}

// The page's calls for each state, as its HUD presets pass them.
const STUDIO_STATES = {
  quiet: [0, 0, -1, 30, 120, 0, 0, 0, 0], weaponWanted: [3, 0, 31, 30, 120, 0, 0, 0, 0],
  blink: [3, 1, -1, 30, 120, 0, 0, 0, 0], phone: [0, 0, -1, 30, 120, 0, 1, 0, 0],
  money: [0, 0, -1, 30, 120, 1250, 0, 0, 0], about: [0, 0, -1, 30, 120, 0, 0, 1, 0],
  hit: [0, 0, -1, 30, 120, 0, 0, 0, 1], all: [3, 0, 31, 30, 120, 0, 1, 1, 1],
};

// Plays calls in the page, as page_twin does, giving the FNV-1a hash of each
// draw's pixels, or (`keep`) the pixels themselves in base64.
function playInPage(page, calls, keep = false) {
  return page.evaluate(({ calls, keep }) => {
    const out = [];
    for (const c of calls) {
      if (typeof c !== "string") {
        const bytes = Uint8Array.from(c.open, (ch) => ch.charCodeAt(0));
        const p = Module._malloc(bytes.length + 1);
        HEAPU8.set(bytes, p);
        const refused = UTF8ToString(Module._EditorOpen(p, bytes.length));
        Module._free(p);
        if (refused) throw new Error("a layout was refused: " + refused);
        continue;
      }
      const [call, ...n] = c.split(" ");
      const v = n.map(Number);
      if (call === "gauge") Module._EditorGauge(v[0], v[1]);
      else if (call === "state") Module._StudioState(...v);
      else if (call === "screen") Module._EditorBackground(v[0], v[1], 0);
      else if (call === "draw") {
        const p = Module._EditorDraw(v[0], v[1], v[2], v[3]), px = HEAPU8.subarray(p, p + v[2] * v[3] * 4);
        if (keep) {
          let text = "";
          for (let k = 0; k < px.length; k += 0x8000) text += String.fromCharCode.apply(null, px.subarray(k, k + 0x8000));
          out.push(btoa(text));
        } else {
          let hash = 0x811c9dc5;
          for (let i = 0; i < px.length; ++i) hash = Math.imul(hash ^ px[i], 16777619);
          out.push((hash >>> 0).toString(16).padStart(8, "0"));
        }
      }
    }
    return out;
  }, { calls, keep });
}

// Where the radar's elements land on a screen of W x H, in whole pixels with a
// margin for the ring quarters' reach and the black ring: [x, y, w, h], or null.
async function radarPart(page, W, H) {
  const boxes = await page.evaluate(() => {
    Module._EditorState(0);
    const n = Module._EditorNumbers() >> 3, out = [];
    for (let e = 0; e < 9; ++e) out.push(Array.from(HEAPF64.subarray(n + e * 21 + 4, n + e * 21 + 8)));
    return out;
  });
  const m = 8 * W / 640 + 4;
  const xs = boxes.flatMap((b) => [b[0], b[2]]).map((x) => x * W / 640);
  const ys = boxes.flatMap((b) => [b[1], b[3]]).map((y) => H - y * H / 448);
  const x0 = Math.max(0, Math.floor(Math.min(...xs) - m)), x1 = Math.min(W, Math.ceil(Math.max(...xs) + m));
  const y0 = Math.max(0, Math.floor(Math.min(...ys) - m)), y1 = Math.min(H, Math.ceil(Math.max(...ys) + m));
  return x1 > x0 && y1 > y0 ? [x0, y0, x1 - x0, y1 - y0] : null;
}

test("the page draws 200 generated layouts in every state at three sizes as the preview's x87 build does", async (t) => {
  const layouts = generatedLayouts(200, 20270104);
  const sizes = [[1280, 720], [800, 600], [1366, 768]];
  const page = await openPage(context);
  // One page load, a layout at a time: each draw with the calls that lead to it
  // (a state is set afresh each time, so they are all it depends on).
  const draws = [], hashes = [];
  for (const [n, layout] of layouts.entries()) {
    const opening = [{ open: layout.text }, `gauge ${layout.health} ${layout.armour}`];
    await playInPage(page, opening);
    const calls = [];
    for (const [W, H] of sizes) {
      const part = n === 0 ? [0, 0, W, H] : await radarPart(page, W, H);
      if (!part) continue;
      for (const state of Object.values(STUDIO_STATES)) {
        calls.push(`screen ${W} ${H}`, `state ${state.join(" ")}`, `draw ${part.join(" ")}`);
        draws.push({ leadingTo: [...opening, ...calls.slice(-3)] });
      }
    }
    hashes.push(...await playInPage(page, calls));
  }
  // The same calls for the twin, each draw with the page's hash.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-twin-"));
  const lines = [];
  let opened = null;
  draws.forEach((d, i) => {
    const [open, gaugeCall, screen, state, draw] = d.leadingTo;
    if (open.open !== opened) lines.push(Buffer.from(`open ${open.open.length}\n${open.open}\n${gaugeCall}\n`, "latin1"));
    opened = open.open;
    lines.push(Buffer.from(`${screen}\n${state}\n${draw} ${hashes[i]}\n`, "latin1"));
  });
  const callFile = path.join(folder, "calls");
  fs.writeFileSync(callFile, Buffer.concat(lines));
  const [program, ...args] = JSON.parse(env.PAGE_TWIN);
  // The twin keeps the pixels of each part not the same as the page's (200 at most).
  const run = spawnSync(program, [...args, callFile, folder], { encoding: "latin1", maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, run.stderr);
  const twinHashes = run.stdout.trim().split("\n");
  assert.equal(twinHashes.length, hashes.length);
  const differing = twinHashes.map((h, i) => (h === hashes[i] ? -1 : i)).filter((i) => i >= 0);
  // Both round as the game's drawing thread does, so nearly every part is the same bit for bit.
  assert.ok(differing.length <= 200, `${differing.length} of ${hashes.length} parts differ from the x87 build's, too many to hold each within 1`);
  // Parts not the same bit for bit: every channel within 1.
  let worst = { by: 0 };
  for (const i of differing) {
    const [drawn] = await playInPage(page, draws[i].leadingTo, true);
    const { worst: by, count } = differences(Buffer.from(drawn, "base64"), fs.readFileSync(path.join(folder, `${i}.rgba`)));
    if (by > worst.by) worst = { by, count, i };
  }
  assert.ok(worst.by <= 1, `${differing.length} of ${hashes.length} parts differ; the worst, by ${worst.by} in a channel ` +
            `(${worst.count} channels by more than 1): ${draws[worst.i]?.leadingTo.slice(1).join(", ")}, layout:\n` +
            draws[worst.i]?.leadingTo[0].open);
  assert.ok(hashes.length >= layouts.length * 8 * 3 * 0.9, `${hashes.length} parts drawn`);
  t.diagnostic(`${hashes.length - differing.length} of ${hashes.length} parts the same bit for bit; the others within 1`);
  fs.rmSync(folder, { recursive: true, force: true });
  await page.close();
});

// A dictionary built by the txd tool from the shipped one's pictures less `without`.
function dictionaryWithout(file, without) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-lacking-"));
  const [tool, ...toolArgs] = JSON.parse(env.TXD_TOOL);
  let run = spawnSync(tool, [...toolArgs, "extract", path.join(env.DATA_DIR, file), path.join(folder, "pictures")], { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  for (const name of without) fs.rmSync(path.join(folder, "pictures", name + ".png"));
  run = spawnSync(tool, [...toolArgs, "build", "--partial", path.join(folder, "pictures"), path.join(folder, file)], { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  return fs.readFileSync(path.join(folder, file));
}

test("a dictionary that lacks textures the plug-in looks up is named so on opening and before saving", async () => {
  const page = await openPage(context);
  const lacking = dictionaryWithout("misc.txd", ["ringh", "phone"]);
  await page.setInputFiles("#txdOpen", { name: "misc.txd", mimeType: "application/octet-stream", buffer: lacking });
  await page.waitForFunction(() => /Opened/.test(document.getElementById("studioMessage").textContent));
  const said = await page.$eval("#studioMessage", (m) => ({ text: m.textContent, bad: m.className === "bad" }));
  assert.match(said.text, /misc\.txd has no texture 'ringh' and 'phone', which Veldrane looks up/);
  assert.ok(said.bad, "said as a warning");
  // Beside the Save button while that dictionary is picked, and in the save's message.
  assert.match(await page.textContent("#txdLacks"), /'ringh' and 'phone'/);
  assert.ok(await page.isVisible("#txdLacks"));
  assert.match((await saveDictionary(page), await page.textContent("#studioMessage")), /has no texture 'ringh' and 'phone'/);
  await pickDictionary(page, "wanted.txd");
  assert.equal(await page.isVisible("#txdLacks"), false, "wanted.txd lacks nothing");
  await page.close();
});

test("a dictionary the browser renamed on download opens as the dictionary it is, and the save says how it may be named", async () => {
  const page = await openPage(context);
  const weapon = fs.readFileSync(path.join(env.DATA_DIR, "weapon.txd"));
  for (const name of ["weapon (1).txd", "weapon(2).txd"]) {
    await page.evaluate(() => { document.getElementById("studioMessage").textContent = ""; });
    await page.setInputFiles("#txdOpen", { name, mimeType: "application/octet-stream", buffer: weapon });
    await page.waitForFunction(() => document.getElementById("studioMessage").textContent);
    assert.equal(await page.textContent("#studioMessage"), `Opened ${name} as weapon.txd.`);
    assert.equal(await page.inputValue("#txdPick"), "4");
  }
  const saved = await saveDictionary(page);
  assert.equal(saved.name, "weapon.txd");
  assert.match(await page.textContent("#studioMessage"), /"weapon \(1\)\.txd" in Chrome and Edge, "weapon\(1\)\.txd" in Firefox.*as weapon\.txd/);
  await page.close();
});

test("the largest money change is drawn as the preview draws it", async () => {
  const [frame] = previewFrames("wait 9000\nmoney 2147483647\nwait 400\nframe money\n");
  const page = await openPage(context);
  await gauge(page, 20, 0);
  await page.selectOption("#hudPreset", "money");
  await page.fill("#hudMoney", "2147483647");
  await page.dispatchEvent("#hudMoney", "change");
  const drawn = await screenPixels(page, { drawNow: true });
  const { worst, count } = differences(drawn, (await pngPixels(context, frame)).data);
  assert.ok(worst <= 1, `a channel differs by ${worst} (${count} channels by more than 1): the page's money text is not the preview's`);
  await page.close();
});
