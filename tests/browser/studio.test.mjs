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
import zlib from "node:zlib";
import { launchBrowser, pngPixels } from "./browsers.mjs";

const env = process.env;
const PAGE = "file://" + env.EDITOR_PAGE;
const DICTIONARIES = ["health.txd", "armour.txd", "wanted.txd", "misc.txd", "weapon.txd", "about.txd"];
let context;
const pageErrors = [];

before(async () => {
  context = await launchBrowser({ width: 1640, height: 900 }, { acceptDownloads: true });
});

after(async () => {
  await context?.close();
  assert.deepEqual(pageErrors, []);
});

async function openPage() {
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.goto(PAGE);
  await page.waitForSelector('body[data-studio="1"]');
  await page.click("#startShipped");
  await page.selectOption("#size", "1280x720");
  await page.selectOption("#zoom", "1");
  return page;
}

async function gauge(page, health, armour) {
  for (const [id, value] of [["#health", health], ["#armour", armour]]) {
    await page.fill(id, String(value));
    await page.dispatchEvent(id, "input");
  }
}

// The screen as drawn, RGBA (base64 on the way: far quicker than an array of numbers).
async function screenPixels(page) {
  const b64 = await page.evaluate(() => {
    Editor.drawNow();
    const c = document.getElementById("screen");
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(b64, "base64");
}

// The preview's frames at 1280x720 of `script`, with the shipped data, in order.
function previewFrames(script) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-studio-"));
  fs.writeFileSync(path.join(folder, "script"), script);
  const [program, ...args] = JSON.parse(env.PREVIEW);
  const run = spawnSync(program, [...args, env.DATA_DIR, path.join(folder, "out"), "1280x720", "--script",
                                  path.join(folder, "script")], { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  return fs.readdirSync(path.join(folder, "out")).filter((f) => f.startsWith("frame-")).sort()
           .map((f) => path.join(folder, "out", f));
}

function differences(a, b) {
  let worst = 0, count = 0;
  for (let i = 0; i < a.length; ++i) {
    const d = Math.abs(a[i] - b[i]);
    if (d > worst) worst = d;
    if (d > 1) ++count;
  }
  return { worst, count };
}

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
  const page = await openPage();
  const drawnStates = {};
  for (const [i, [state, , health]] of STATES.entries()) {
    await gauge(page, health, 0);
    await page.selectOption("#hudPreset", state);
    const drawn = await screenPixels(page);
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
  const page = await openPage();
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
  const page = await openPage();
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
    const screen = await screenPixels(page);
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

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// An 8-bit RGBA PNG, each pixel from `colour(x, y)`.
function png(width, height, colour) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; header[9] = 6;
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(colour(x, y), y * (width * 4 + 1) + 1 + x * 4);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
                        chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

async function pickDictionary(page, file) {
  await page.selectOption("#txdPick", { label: file });
}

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
  const page = await openPage();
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
  const page = await openPage();
  await pickDictionary(page, "wanted.txd");
  const w3 = await page.$eval('.texture[data-name="w3"] .name', (n) => n.textContent);
  const [, width, height] = w3.match(/(\d+) × (\d+)/).map(Number);
  const picture = png(width, height, (x, y) => [255, (x * 8) & 255, 0, 255]);
  const before = {};
  for (const state of ["weaponWanted", "all"]) {
    await page.selectOption("#hudPreset", state);
    before[state] = await screenPixels(page);
  }
  await dropOnTexture(page, "w3", "stars.png", picture);
  assert.match(await page.textContent("#studioMessage"), /w3 now shows stars\.png/);
  assert.ok(Number(await page.evaluate(() => document.body.dataset.reskinMs)) > 0);
  // The wanted panel of both states shows the new picture: orange where the stars were.
  for (const state of ["weaponWanted", "all"]) {
    await page.selectOption("#hudPreset", state);
    const after = await screenPixels(page);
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
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-reskin-"));
  const [tool, ...toolArgs] = JSON.parse(env.TXD_TOOL);
  const shippedWanted = path.join(env.DATA_DIR, "wanted.txd");
  let run = spawnSync(tool, [...toolArgs, "extract", shippedWanted, path.join(folder, "pictures")], { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  fs.writeFileSync(path.join(folder, "pictures", "w3.png"), picture);
  run = spawnSync(tool, [...toolArgs, "build", "--base", shippedWanted, path.join(folder, "pictures"),
                         path.join(folder, "wanted.txd")], { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  assert.ok(saved.bytes.equals(fs.readFileSync(path.join(folder, "wanted.txd"))), "the page's save and the build differ");
  await page.close();
});

test("a refused file gets one message and changes nothing", async () => {
  const page = await openPage();
  await pickDictionary(page, "misc.txd");
  const ring = await page.$eval('.texture[data-name="ring"] .name', (n) => n.textContent);
  const [, width, height] = ring.match(/(\d+) × (\d+)/).map(Number);
  const big = Buffer.alloc(17 * 1024 * 1024);
  png(4, 4, () => [0, 0, 0, 255]).copy(big);
  const cases = [
    ["not a power of two", "wide.png", png(width + 3, height, () => [0, 255, 0, 255]), /not a power of two/],
    ["past the largest side", "huge.png", png(4096, 4, () => [0, 255, 0, 255]), /2048|larger|wide/],
    ["not a PNG", "ring.png", Buffer.from("GIF89a this is no PNG"), /not a PNG/],
    ["too large a file", "big.png", big, /16 MB/],
  ];
  await page.selectOption("#hudPreset", "all");
  const before = await screenPixels(page);
  for (const [name, file, bytes, why] of cases) {
    await page.evaluate(() => { document.getElementById("studioMessage").textContent = ""; });
    await dropOnTexture(page, "ring", file, bytes);
    const shown = await page.$eval("#studioMessage", (m) => ({ text: m.textContent, bad: m.className === "bad" }));
    assert.ok(shown.bad, name);
    assert.match(shown.text, why, name);
    assert.match(shown.text, /Nothing was changed/, name);
    assert.ok(!shown.text.includes("\n"), name);
    assert.equal(differences(await screenPixels(page), before).count, 0, name);
    assert.ok((await saveDictionary(page)).bytes.equals(fs.readFileSync(path.join(env.DATA_DIR, "misc.txd"))), name);
  }
  // A dictionary the plug-in does not load, and one that is not a dictionary.
  for (const [name, bytes, why] of [["hud.txd", fs.readFileSync(path.join(env.DATA_DIR, "misc.txd")), /not one of/],
                                    ["misc.txd", Buffer.from("not a dictionary"), /cannot be used/]]) {
    await page.setInputFiles("#txdOpen", { name, mimeType: "application/octet-stream", buffer: bytes });
    await page.waitForFunction(() => document.getElementById("studioMessage").className === "bad");
    assert.match(await page.textContent("#studioMessage"), why, name);
    assert.equal(differences(await screenPixels(page), before).count, 0, name);
    await page.evaluate(() => { document.getElementById("studioMessage").className = ""; });
  }
  await page.close();
});
