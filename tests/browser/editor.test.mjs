// The layout editor page, headless in Debian's chromium or (BROWSER=firefox) its
// firefox-esr, driven as a player drives it: the page's file input, real mouse
// drags and key presses, and the Save button's download. Run by CTest (label
// browser) with:
//   EDITOR_PAGE  the built "Layout editor.html"
//   DATA_DIR     dist/Veldrane (the shipped Radar.ini, Main.ini and dictionaries)
//   PREVIEW      the preview's command line before its arguments (emulator, program, Veldrane.asi)
//   OUT_DIR      where saved files go, for the simulator's read-back test
//   SCREENSHOT   where the picture for the README goes
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, pngPixels } from "./browsers.mjs";

const env = process.env;
const PAGE = "file://" + env.EDITOR_PAGE;
const shipped = fs.readFileSync(path.join(env.DATA_DIR, "Radar.ini"));
let context;
const requests = [];
const pageErrors = [];

before(async () => {
  context = await launchBrowser({ width: 2300, height: 1150 }, { acceptDownloads: true });
  // A 10 MB file through the driver takes tens of seconds on a loaded machine.
  context.setDefaultTimeout(120000);
  context.on("request", (r) => requests.push(r.url()));
});

after(async () => {
  await context?.close();
});

// `zoom` null leaves the page's own choice; `viewport` sets the window first.
async function openEditor(size = "1280x720", { zoom = "1", viewport = null, beforeLoad = null } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (beforeLoad) await page.addInitScript(beforeLoad);
  const consoleLines = [];
  page.on("pageerror", (e) => pageErrors.push(e.message));
  page.on("console", (m) => consoleLines.push(m.type() + ": " + m.text()));
  await page.goto(PAGE);
  try {
    await page.waitForSelector('body[data-ready="1"]');
  } catch (e) {
    // Say what the page said, so that a failure on another machine can be read from its log.
    const said = await page.evaluate(() => ({
      message: document.getElementById("message")?.textContent,
      runtime: document.body.dataset.runtime,
      scripts: document.scripts.length,
      length: document.documentElement.outerHTML.length,
    })).catch((err) => ({ evaluate: String(err) }));
    throw new Error(e.message + "\npage: " + JSON.stringify(said) + "\nerrors: " + JSON.stringify(pageErrors) +
                    "\nconsole:\n" + consoleLines.join("\n"));
  }
  // The first screen: the shipped layout, as most cases here start from it.
  await page.click("#startShipped");
  if (size) await page.selectOption("#size", size);
  if (zoom) await page.selectOption("#zoom", zoom);
  await page.waitForFunction(() => document.body.dataset.firstFrame);
  return page;
}

async function openFile(page, bytes, name = "Radar.ini") {
  await page.setInputFiles("#open", { name, mimeType: "text/plain", buffer: Buffer.from(bytes) });
}

async function save(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  return fs.readFileSync(await download.path());
}

// The file with the value of each key (first [MAIN] line of it) set as given.
function withValues(bytes, values) {
  let text = Buffer.from(bytes).toString("latin1");
  for (const [key, value] of Object.entries(values)) {
    const re = new RegExp("^(" + key.replace(/\./g, "\\.") + "=)[^\\r\\n]*", "mi");
    assert.match(text, re, key);
    text = text.replace(re, (_, head) => head + value);
  }
  return Buffer.from(text, "latin1");
}

function lineEnds(text, end) {
  return Buffer.from(text.toString("latin1").replace(/\r\n/g, "\n").replace(/\n/g, end), "latin1");
}

// Where an element's box is on the page, from the page's own drawing of it.
async function canvasPoint(page, layoutX, layoutY, width, height) {
  const box = await page.locator("#overlay").boundingBox();
  return { x: box.x + layoutX * width / 640, y: box.y + height - layoutY * height / 448 };
}

async function drag(page, from, dx, dy) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 8; ++i) await page.mouse.move(from.x + dx * i / 8, from.y + dy * i / 8);
  await page.mouse.up();
}

test("open and save gives the file back byte for byte", async () => {
  const odd = Buffer.from("\uFEFF; odd\r[main]\nradar.main.x = '12.5'\r\nUnknown.Key=1\r\n\r\nRadar.Main.Y=  80,25 \n" +
                          "[Other]\r\nRadar.Main.X=1", "utf8");
  const cases = [
    ["shipped (CRLF)", shipped],
    ["LF", lineEnds(shipped, "\n")],
    ["CR only", lineEnds(shipped, "\r")],
    ["mixed ends, UTF-8 mark, odd spelling, unknown keys", odd],
    ["no last line end", Buffer.from("[MAIN]\r\nRadar.Main.X=40")],
  ];
  const page = await openEditor();
  for (const [name, bytes] of cases) {
    await openFile(page, bytes);
    await page.waitForFunction(() => !document.getElementById("message").textContent);
    assert.deepEqual(await save(page), bytes, name);
  }
  await page.close();
});

test("a drag moves the element by exactly the pixels times 640/width and 448/height, changing nothing else", async () => {
  const cases = [
    // size, pixels right, pixels down, expected X and Y
    ["1280x720", 60, 90, "70", "48"],
    ["1920x1080", 60, -135, "60", "160"],
    ["1920x1080", -30, 0, "30", null],
  ];
  for (const [size, dx, dy, x, y] of cases) {
    const [width, height] = size.split("x").map(Number);
    const page = await openEditor(size);
    // The middle of the radar map (40, 104, 94 x 76 in the shipped layout).
    await drag(page, await canvasPoint(page, 87, 66, width, height), dx, dy);
    const expected = withValues(shipped, y === null ? { "Radar.Main.X": x } : { "Radar.Main.X": x, "Radar.Main.Y": y });
    assert.deepEqual((await save(page)).toString("latin1"), expected.toString("latin1"), `${size} ${dx},${dy}`);
    // Undo puts every byte back.
    await page.click("#undo");
    assert.deepEqual(await save(page), shipped, `${size} undo`);
    await page.close();
  }
});

test("a resize handle changes only the size keys", async () => {
  const page = await openEditor("1280x720");
  await page.selectOption("#elements", { label: "Radar map" });
  // The lower right handle of the map: (40 + 94, 104 - 76).
  await drag(page, await canvasPoint(page, 134, 28, 1280, 720), 20, 45);
  assert.deepEqual((await save(page)).toString("latin1"),
                   withValues(shipped, { "Radar.Main.X-scale": "104", "Radar.Main.Y-scale": "104" }).toString("latin1"));
  await page.close();
});

test("keys, typed values, colours and Move write exactly their keys", async () => {
  const page = await openEditor();
  await page.selectOption("#elements", { label: "Ring plane" });
  await page.locator("#overlay").focus();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Shift+ArrowUp");
  await page.fill("#value2", "50.5");
  await page.press("#value2", "Enter");
  await page.fill("#colour", "#ff8000");
  await page.fill("#moveX", "20");
  await page.press("#moveX", "Enter");
  const expected = withValues(shipped, {
    "Radar.RingPlane.X": "41", "Radar.RingPlane.Y": "114", "Radar.RingPlane.X-scale": "50,5",
    "Radar.RingPlane.Color.Green": "128", "Radar.RingPlane.Color.Blue": "0", "Radar.Move.X": "20",
  });
  const saved = await save(page);
  assert.deepEqual(saved.toString("latin1"), expected.toString("latin1"));
  fs.mkdirSync(env.OUT_DIR, { recursive: true });
  fs.writeFileSync(path.join(env.OUT_DIR, "edited-Radar.ini"), saved);
  // Undo, step by step, back to the shipped bytes.
  for (let i = 0; i < 5; ++i) await page.click("#undo");
  assert.deepEqual(await save(page), shipped);
  await page.click("#redo");
  assert.deepEqual(await save(page), withValues(shipped, { "Radar.RingPlane.X": "41" }));
  await page.close();
});

test("back to the game's own layout rewrites only the values that differ", async () => {
  const page = await openEditor();
  const edited = withValues(lineEnds(shipped, "\n"), { "Radar.Main.X": "33", "Radar.Move.Y": "-12,5", "Radar.RingPlane.Color.Red": "$10" });
  await openFile(page, edited);
  await page.waitForFunction(() => !document.getElementById("message").textContent);
  await page.click("#gameLayout");
  assert.deepEqual(await save(page), lineEnds(shipped, "\n"));
  await page.keyboard.press("Control+z");
  assert.deepEqual(await save(page), edited);
  await page.close();
});

test("a typed screen size and a dropped screenshot fill the screen", async () => {
  const page = await openEditor();
  await page.selectOption("#size", "custom");
  await page.fill("#width", "1000");
  await page.press("#width", "Enter");
  await page.fill("#height", "600");
  await page.press("#height", "Enter");
  assert.deepEqual(await page.$eval("#screen", (c) => [c.width, c.height]), [1000, 600]);
  // A 4x3 picture, red, dropped onto the page as a file from the desktop would be.
  const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGP4z8AARww4OQD1MQv1NXv7ggAAAABJRU5ErkJggg==", "base64");
  const transfer = await page.evaluateHandle((b64) => {
    const t = new DataTransfer();
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    t.items.add(new File([bytes], "shot.png", { type: "image/png" }));
    return t;
  }, png.toString("base64"));
  await page.dispatchEvent("#stage", "drop", { dataTransfer: transfer });
  // Clear of the radar and of the HUD the plug-in draws (wanted panel and weapon icon top right).
  await page.waitForFunction(() => {
    const d = document.getElementById("screen").getContext("2d").getImageData(300, 200, 1, 1).data;
    return d[0] > 200 && d[1] < 50;
  });
  // Stretched over the whole screen, under the radar.
  const corner = await page.$eval("#screen", (c) => Array.from(c.getContext("2d").getImageData(999, 599, 1, 1).data));
  assert.ok(corner[0] > 200 && corner[1] < 50, String(corner));
  assert.deepEqual(await save(page), shipped);
  await page.close();
});

test("a file that is not a layout gets one message and changes nothing", async () => {
  const cases = [
    ["binary", Buffer.from([0x4d, 0x5a, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00]), "binary"],
    ["10 MB", Buffer.alloc(10 << 20, 0x41), "bytes"],
    // The guide says so too: Veldrane reads it, the editor opens ANSI and UTF-8.
    ["UTF-16LE", Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from("[MAIN]\r\nRadar.Main.X=1\r\n", "utf16le")]), "Save it in Notepad as ANSI"],
    ["empty", Buffer.alloc(0), "empty"],
  ];
  const page = await openEditor();
  const before = withValues(shipped, { "Radar.Main.X": "33" });
  await openFile(page, before);
  for (const [name, bytes, says] of cases) {
    await openFile(page, bytes, "bad.ini");
    await page.waitForFunction(() => document.getElementById("message").textContent);
    const message = await page.textContent("#message");
    assert.ok(message.includes(says) && message.includes("Nothing was changed"), `${name}: ${message}`);
    assert.deepEqual(await save(page), before, name);
    // The screen still shows the radar: the map's middle is drawn, not blank.
    const pixel = await page.evaluate(() => {
      const c = document.getElementById("screen");
      return Array.from(c.getContext("2d").getImageData((33 + 47) * c.width / 640, c.height - 66 * c.height / 448, 1, 1).data);
    });
    assert.ok(pixel[3] === 255 && pixel[1] > pixel[0], `${name}: ${pixel}`);
    await openFile(page, before);
    await page.waitForFunction(() => !document.getElementById("message").textContent);
  }
  await page.close();
});

// The preview run on a data folder holding `radarIni`, for one frame at `size`:
// its Radar.ini warnings and the frame's PNG.
function runPreview(radarIni, size) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-editor-"));
  const data = path.join(folder, "Veldrane");
  fs.cpSync(env.DATA_DIR, data, { recursive: true });
  fs.writeFileSync(path.join(data, "Radar.ini"), radarIni);
  fs.writeFileSync(path.join(data, "Main.ini"), "[MAIN]\r\nShowAboutAtStart=0\r\n");
  fs.writeFileSync(path.join(folder, "script"), "wait 6000\nframe editor\n");
  const [program, ...args] = JSON.parse(env.PREVIEW);
  const run = spawnSync(program, [...args, data, path.join(folder, "out"), size, "--script", path.join(folder, "script")],
                        { encoding: "latin1" });
  const warnings = run.stderr.split("\n").filter((l) => l.startsWith("warning: ") && !l.includes(".txd has no texture"))
                                         .map((l) => l.slice("warning: ".length));
  return { warnings, png: path.join(folder, "out", "frame-001.png"), status: run.status };
}

test("the page warns as the preview does", async () => {
  const cases = [
    ["shipped", shipped],
    ["misspelt section", Buffer.from("[MIAN]\r\nRadar.Main.X=40\r\n")],
    ["moved out of range", withValues(shipped, { "Radar.Move.X": "3e38", "Radar.Main.X": "3e38" })],
    ["a value longer than the buffer", withValues(shipped, { "Radar.Main.X": "1" + "0".repeat(2100) })],
    ["unreadable, out of range, unknown, repeated",
     Buffer.from("[MAIN]\nRadar.Main.X=4O\nRadar.RingPlane.Color.Red=300\nRadar.Mian.Y=1\nRadar.Main.X=1\nRadar.Main.Y=10 ; low\n")],
  ];
  const page = await openEditor();
  for (const [name, bytes] of cases) {
    await openFile(page, bytes);
    await page.waitForFunction(() => !document.getElementById("message").textContent);
    const shown = await page.$$eval("#warnings .warn", (ds) => ds.map((d) => d.textContent));
    assert.deepEqual(shown, runPreview(bytes, "640x448").warnings, name);
  }
  await page.close();
});

test("the page draws the radar as the preview does", async () => {
  // The plug-in's own black ring is not the game's radar drawing: out of the way in both.
  const layout = withValues(shipped, { "Radar.MainBlackRing.X": "-2000", "Radar.Main.X": "60", "Radar.Ring.Part2.Y": "130" });
  const preview = runPreview(layout, "1280x720");
  assert.equal(preview.status, 0);
  const frame = await pngPixels(context, preview.png);
  const page = await openEditor("1280x720");
  await page.fill("#armour", "0");
  await page.dispatchEvent("#armour", "input");
  await openFile(page, layout);
  await page.waitForFunction(() => !document.getElementById("message").textContent);
  await page.waitForTimeout(100);
  // The radar's corner of the screen: the preview's ring strip and captions are elsewhere.
  const region = { x: 0, y: 360, w: 500, h: 360 };
  const drawn = await page.evaluate((r) => Array.from(document.getElementById("screen").getContext("2d")
    .getImageData(r.x, r.y, r.w, r.h).data), region);
  // Not two empty pictures: the radar map's dark green fills much of the region.
  let map = 0;
  for (let i = 0; i < drawn.length; i += 4) map += drawn[i + 1] - drawn[i] > 8 ? 1 : 0;
  assert.ok(map > 5000, `${map} pixels of the map`);
  // The same code draws both; only the x87's wider intermediate results in the
  // preview can move a channel's rounding by one.
  let worst = 0, offByOne = 0;
  for (let y = 0; y < region.h; ++y) {
    for (let x = 0; x < region.w; ++x) {
      for (let c = 0; c < 4; ++c) {
        const d = Math.abs(drawn[(y * region.w + x) * 4 + c] - frame.data[((region.y + y) * frame.width + region.x + x) * 4 + c]);
        worst = Math.max(worst, d);
        if (d > 0) ++offByOne;
      }
    }
  }
  assert.ok(worst <= 1, `largest channel difference ${worst}`);
  assert.ok(offByOne <= region.w * region.h * 4 / 1000, `${offByOne} channels differ`);
  await page.close();
});

// The values of a layout's [MAIN] keys, as the profile functions find them: the first line of each.
function mainValues(bytes) {
  const values = {};
  let inMain = false, seenMain = false;
  for (const raw of Buffer.from(bytes).toString("latin1").split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    if (/^\[.*\]/.test(line)) {
      const main = /^\[\s*main\s*\]/i.test(line);
      inMain = main && !seenMain;
      seenMain = seenMain || main;
      continue;
    }
    const at = line.indexOf("=");
    if (!inMain || at < 0) continue;
    const key = line.slice(0, at).trim().toLowerCase();
    if (!(key in values)) values[key] = line.slice(at + 1).trim();
  }
  return values;
}
const numberOf = (text) => Number(String(text).replace(",", "."));

// A file with these [MAIN] lines taken out.
function withoutKeys(bytes, keys) {
  let text = Buffer.from(bytes).toString("latin1");
  for (const key of keys) text = text.replace(new RegExp("^" + key.replace(/\./g, "\\.") + "=[^\\r\\n]*\\r?\\n", "mi"), "");
  return Buffer.from(text, "latin1");
}

async function message(page) { return (await page.textContent("#message")) ?? ""; }
// Waits until the page names the file it opened.
async function opened(page, name) {
  await page.waitForFunction((n) => document.getElementById("fileName").textContent.startsWith("Layout: " + n), name,
                             { timeout: 60000 });
}

test("a value far out is shown and warned about as the plug-in reads it, opened or typed", async () => {
  const far = withValues(shipped, { "Radar.Main.X": "3e38", "Radar.Main.X-scale": "3e38" });
  const page = await openEditor();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await openFile(page, far, "Far.ini");
  await opened(page, "Far.ini");
  await page.selectOption("#elements", { label: "Radar map" });
  assert.equal(await page.inputValue("#value0"), "3e38", "the panel shows the opened file, not the layout before it");
  assert.equal(await page.inputValue("#value2"), "3e38");
  const shown = await page.$$eval("#warnings .warn", (ds) => ds.map((d) => d.textContent));
  assert.deepEqual(shown, runPreview(far, "640x448").warnings);
  assert.deepEqual(await save(page), far);
  // Typed in, one field at a time: the page goes on, with both edits kept.
  await page.click("#shipped");
  await page.selectOption("#elements", { label: "Radar map" });
  for (const id of ["#value0", "#value2"]) {
    await page.fill(id, "3e38");
    await page.press(id, "Enter");
  }
  assert.equal(await message(page), "");
  assert.deepEqual(errors, []);
  assert.deepEqual(await save(page), far);
  await page.close();
});

test("opening, dropping or starting again keeps the edits one undo away, and closing with edits asks", async () => {
  const other = withValues(shipped, { "Radar.Main.Y": "90" });
  const drop = async (page) => {
    const transfer = await page.evaluateHandle((text) => {
      const t = new DataTransfer();
      t.items.add(new File([text], "Other.ini", { type: "" }));
      return t;
    }, other.toString("latin1"));
    await page.dispatchEvent("#stage", "drop", { dataTransfer: transfer });
  };
  const cases = [
    ["open a file", (page) => openFile(page, other, "Other.ini"), other],
    ["drop a file", drop, other],
    ["start from the shipped layout", (page) => page.click("#shipped"), shipped],
  ];
  for (const [name, replace, replaced] of cases) {
    const page = await openEditor();
    await page.fill("#moveX", "20");
    await page.press("#moveX", "Enter");
    const edited = withValues(shipped, { "Radar.Move.X": "20" });
    assert.deepEqual(await save(page), edited, name);
    await page.fill("#moveX", "25");
    await page.press("#moveX", "Enter");
    await replace(page);
    await page.waitForFunction(() => document.getElementById("fileName").textContent.includes("Undo"));
    assert.deepEqual(await save(page), replaced, name);
    await page.locator("#overlay").focus();
    await page.keyboard.press("Control+z");
    assert.deepEqual(await save(page), withValues(shipped, { "Radar.Move.X": "25" }), name + ": undo");
    await page.close();
  }
  // Closing: asked only while the layout differs from the one last opened or saved.
  for (const [name, edits, asks] of [["saved", false, false], ["edited", true, true]]) {
    const page = await openEditor();
    if (edits) {
      await page.fill("#moveY", "7");
      await page.press("#moveY", "Enter");
    } else {
      await save(page);
    }
    await page.click("#stage");
    const dialogs = [];
    page.on("dialog", (d) => { dialogs.push(d.type()); d.accept(); });
    await page.close({ runBeforeUnload: true });
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(dialogs, asks ? ["beforeunload"] : [], name);
  }
});

test("the colour shown is the one the plug-in draws with, and moving alpha keeps the rest", async () => {
  // The strip's own colour in the game is 10, 10, 10 at alpha 100.
  const stem = "Radar.ZPosBar.BackTexture.Color.";
  const cases = [
    ["red missing, green unreadable, blue +$FF, alpha out of range",
     withValues(withoutKeys(shipped, [stem + "Red"]), { [stem + "Green"]: "ten", [stem + "Blue"]: "+$FF", [stem + "Alpha"]: "300" }),
     "#0a0aff", "100"],
    ["every part hexadecimal", withValues(shipped, { [stem + "Red"]: "$FF", [stem + "Green"]: "0x80", [stem + "Blue"]: "x7f", [stem + "Alpha"]: "$C8" }),
     "#ff807f", "200"],
  ];
  const page = await openEditor();
  for (const [name, bytes, colour, alpha] of cases) {
    await openFile(page, bytes);
    await page.waitForFunction(() => !document.getElementById("message").textContent);
    await page.selectOption("#elements", { label: "Altimeter background" });
    assert.equal(await page.inputValue("#colour"), colour, name);
    assert.equal(await page.inputValue("#alpha"), alpha, name);
    await page.fill("#alpha", "180");
    await page.dispatchEvent("#alpha", "change");
    assert.deepEqual(await save(page), withValues(bytes, { [stem + "Alpha"]: "180" }), name + ": only alpha written");
  }
  await page.close();
});

// A layout of 1 MB: the shipped file, then 74,058 keys the plug-in does not read.
function largeLayout(size = 1 << 20) {
  const lines = [];
  for (let i = 0; i < 74058; ++i) lines.push("J" + String(i).padStart(5, "0") + "=");
  let text = shipped.toString("latin1") + lines.join("\r\n") + "\r\n";
  // Pad the junk values out to the size wanted.
  const pad = size - Buffer.byteLength(text, "latin1");
  assert.ok(pad >= 0);
  const each = Math.floor(pad / 74058), extra = pad - each * 74058;
  text = shipped.toString("latin1") + lines.map((l, i) => l + "v".repeat(each + (i < extra ? 1 : 0))).join("\r\n") + "\r\n";
  return Buffer.from(text, "latin1");
}

test("a 1 MB layout: a key nudges quickly, and undo and redo never refuse a step past 1 MB", async () => {
  const big = largeLayout();
  assert.equal(big.length, 1 << 20);
  const page = await openEditor();
  await openFile(page, big, "Big.ini");
  await opened(page, "Big.ini");
  await page.selectOption("#elements", { label: "Radar map" });
  await page.locator("#overlay").focus();
  // Generous, for a loaded machine: reading the whole file for every key took 5 to 7 s a nudge idle.
  const times = [];
  for (let i = 0; i < 3; ++i) {
    const began = Date.now();
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction((x) => document.getElementById("value0").value === x, String(41 + i), { timeout: 60000 });
    times.push(Date.now() - began);
  }
  times.sort((a, b) => a - b);
  assert.ok(times[1] < 3000, `arrow key nudges took ${times} ms`);
  // The warnings list the first ones and say how many more.
  assert.match(await page.textContent("#warnings"), /and 7\d{4} more, about keys Veldrane does not read.*veldrane-preview lists every one/);
  assert.doesNotMatch(await page.textContent("#warnings"), /log list/);
  // Two edits that take the file past 1 MB, then back and forth step by step.
  const steps = [await save(page)];
  await page.fill("#value2", "94,00000000000000000000");
  await page.press("#value2", "Enter");
  steps.push(await save(page));
  await page.fill("#moveX", "5");
  await page.press("#moveX", "Enter");
  steps.push(await save(page));
  assert.ok(steps[2].length > 1 << 20);
  await page.locator("#overlay").focus();
  for (let i = 1; i >= 0; --i) {
    await page.keyboard.press("Control+z");
    assert.deepEqual(await save(page), steps[i], `undo to step ${i}`);
  }
  for (let i = 1; i <= 2; ++i) {
    await page.keyboard.press("Control+y");
    assert.deepEqual(await save(page), steps[i], `redo to step ${i}`);
  }
  await page.close();
});

test("after a file is opened the keys work at once, and arrows in the element list change the selection", async () => {
  const page = await openEditor();
  const openedFile = withValues(shipped, { "Radar.Main.Y": "100" });
  // As a player opens it: the page's own button, then the browser's picker.
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#openButton")]);
  await chooser.setFiles({ name: "Opened.ini", mimeType: "text/plain", buffer: openedFile });
  await opened(page, "Opened.ini");
  await page.keyboard.press("ArrowRight");
  assert.deepEqual(await save(page), withValues(openedFile, { "Radar.Main.X": "41" }));
  await page.keyboard.press("Control+z");
  assert.deepEqual(await save(page), openedFile);
  // In the list the arrow keys pick the next element and change no value.
  await page.selectOption("#elements", { label: "Ring plane" });
  await page.locator("#elements").focus();
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.$eval("#elements", (l) => l.options[l.selectedIndex].text), "Altimeter background");
  assert.match(await page.getAttribute("#value0", "title"), /ZPosBar\.BackTexture\.X/);
  assert.deepEqual(await save(page), openedFile);
  await page.close();
});

test("in a 1366 x 768 window the screen fits by default, and the panel's controls have labels and keep to one line", async () => {
  const page = await openEditor(null, { zoom: null, viewport: { width: 1366, height: 768 } });
  const fits = () => page.evaluate(() => {
    const stage = document.getElementById("stage").getBoundingClientRect();
    const shown = document.getElementById("overlay").getBoundingClientRect();
    return shown.right <= stage.right && shown.bottom <= stage.bottom && shown.width > 0;
  });
  assert.ok(await fits(), "1280 x 720 at the default zoom");
  await page.selectOption("#size", "1920x1080");
  assert.ok(await fits(), "1920 x 1080 at the default zoom");
  // A zoom the player picks stays.
  await page.selectOption("#zoom", "1");
  await page.selectOption("#size", "1280x720");
  assert.equal(await page.inputValue("#zoom"), "1");

  await page.selectOption("#size", "custom");
  await page.selectOption("#elements", { label: "Ring plane" });
  const unlabelled = await page.$$eval("#side input, #side select", (controls) => controls
    .filter((c) => c.offsetParent !== null && !(c.labels && c.labels.length) && !c.getAttribute("aria-label"))
    .map((c) => c.id));
  assert.deepEqual(unlabelled, []);
  const rows = await page.$$eval("#colourRow > *", (cs) => [...new Set(cs.map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2)))]);
  assert.equal(rows.length, 1, `the colour row is on ${rows.length} lines`);
  // Once a file is open the page names it; no file input says "No file chosen".
  await openFile(page, shipped, "MyRadar.ini");
  await opened(page, "MyRadar.ini");
  assert.equal(await page.isVisible("input[type=file]"), false);
  await page.close();
});

test("the whole radar: a drag moves it through Radar.Move, a resize or a typed size scales it about the map's corner", async () => {
  const keys = ["Radar.Ring.Part1", "Radar.Ring.Part2", "Radar.Ring.Part3", "Radar.Ring.Part4", "Radar.Main", "Radar.RingPlane",
                "Radar.ZPosBar.BackTexture", "Radar.MainBlackRing"].flatMap((e) => [".X", ".Y", ".X-scale", ".Y-scale"].map((k) => e + k))
    .concat(["Radar.ZPosBar.Bar.X", "Radar.ZPosBar.Bar.Y"]).map((k) => k.toLowerCase());
  const before = mainValues(shipped);
  // The map's lower-left corner, in layout units: X, then its top less its height.
  const anchor = [numberOf(before["radar.main.x"]), numberOf(before["radar.main.y"]) - numberOf(before["radar.main.y-scale"])];
  // Within the tenth each value is rounded to (and, for a drag, what the map's rounded width says of s).
  const scaled = (saved, s, what, within = 0.05 + 1e-9) => {
    const after = mainValues(saved);
    for (const key of Object.keys(before)) {
      if (!keys.includes(key)) {
        assert.equal(after[key], before[key], `${what}: ${key} unchanged`);
        continue;
      }
      const axis = /\.x$/.test(key) ? 0 : /\.y$/.test(key) ? 1 : -1;
      const b = numberOf(before[key]);
      const expected = axis < 0 ? b * s : anchor[axis] + (b - anchor[axis]) * s;
      assert.ok(Math.abs(numberOf(after[key]) - expected) <= within, `${what}: ${key} ${after[key]}, not ${expected}`);
      assert.match(after[key], /^-?\d+(,\d)?$/, `${what}: ${key} in tenths`);
    }
  };

  const page = await openEditor("1280x720");
  await page.selectOption("#elements", { label: "Whole radar" });
  await drag(page, await canvasPoint(page, 87, 66, 1280, 720), 60, -90);
  assert.deepEqual(await save(page), withValues(shipped, { "Radar.Move.X": "30", "Radar.Move.Y": "56" }));
  await page.click("#undo");

  // The handle is the whole radar's top-right corner; pulled out along the diagonal from the anchor.
  const handle = await page.evaluate(async () => {
    // After the frame that draws the radar back where the undo put it.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = document.getElementById("overlay"), g = c.getContext("2d"), d = g.getImageData(0, 0, c.width, c.height).data;
    // The handle is the only solid yellow square: 8 x 8 inside at least.
    const yellow = (x, y) => {
      const i = (y * c.width + x) * 4;
      return d[i] === 255 && d[i + 1] === 225 && d[i + 2] === 77 && d[i + 3] === 255;
    };
    for (let y = 0; y + 8 < c.height; ++y) for (let x = 0; x + 8 < c.width; ++x) {
      let solid = true;
      for (let k = 0; k < 64 && solid; ++k) solid = yellow(x + (k & 7), y + (k >> 3));
      if (solid) return { x: x + 4, y: y + 4 };
    }
    return null;
  });
  assert.ok(handle, "the whole radar's corner handle is drawn");
  const box = await page.locator("#overlay").boundingBox();
  const a = { x: anchor[0] * 2, y: 720 - anchor[1] * 720 / 448 };
  const grow = 0.2;
  await drag(page, { x: box.x + handle.x, y: box.y + handle.y }, (handle.x - a.x) * grow, (handle.y - a.y) * grow);
  const resized = await save(page);
  const s = numberOf(mainValues(resized)["radar.main.x-scale"]) / 94;
  assert.ok(Math.abs(s - 1.2) < 0.02, `scaled by ${s}`);
  scaled(resized, s, "resized", 0.2);
  await page.click("#undo");
  assert.deepEqual(await save(page), shipped, "one undo step");

  await page.fill("#scale", "120");
  await page.press("#scale", "Enter");
  scaled(await save(page), 1.2, "typed 120 %");
  await page.click("#undo");
  assert.deepEqual(await save(page), shipped, "one undo step");
  await page.close();
});

test("the black ring's width says what it is, and a drag at any zoom writes tenths", async () => {
  const page = await openEditor("1920x1080", { zoom: null, viewport: { width: 1100, height: 700 } });
  assert.equal(await page.inputValue("#zoom"), "fit");
  await page.selectOption("#elements", { label: "Black ring" });
  assert.match(await page.textContent("label[for=value2]"), /texture/i);
  const hint = await page.textContent("#ringHint");
  assert.ok(hint.includes("252") && hint.includes("130"), hint);
  for (const [zoom, dx, dy, viewport] of [["fit", 37, 23, { width: 1100, height: 700 }], ["1", 7, -3, { width: 2300, height: 1150 }]]) {
    await page.setViewportSize(viewport);
    await page.selectOption("#zoom", zoom);
    await page.selectOption("#elements", { label: "Radar map" });
    const box = await page.locator("#overlay").boundingBox();
    const z = box.width / 1920;
    // The map's middle, on the page at this zoom.
    const from = { x: box.x + 87 * 3 * z, y: box.y + (1080 - 66 * 1080 / 448) * z };
    await drag(page, from, dx, dy);
    const values = mainValues(await save(page));
    for (const key of ["radar.main.x", "radar.main.y"]) assert.match(values[key], /^-?\d+(,\d)?$/, `${zoom}: ${key}=${values[key]}`);
    await page.click("#undo");
  }
  await page.close();
});

test("Program Files: the page says where Save puts the file, and a refused picker or write is not silent", async () => {
  const refusing = () => {
    window.showOpenFilePicker = () => Promise.reject(new DOMException("The user aborted a request.", "AbortError"));
  };
  const page = await openEditor("1280x720", { beforeLoad: refusing });
  assert.match(await page.textContent("#programFiles"), /Program Files.*administrator/s);
  await page.click("#openBack");
  await page.waitForFunction(() => document.getElementById("message").textContent);
  assert.match(await message(page), /No file was opened.*Program Files.*Veldrane\\Radar\.ini.*administrator/s);
  await save(page);
  const said = await message(page);
  for (const part of ["Radar (1).ini", "Radar(1).ini", "Veldrane\\Radar.ini", "administrator"]) assert.ok(said.includes(part), said);
  await page.close();

  // A file opened from the picker that the browser may not write back: Save downloads it instead, and says why.
  const noWrite = (text) => {
    window.showOpenFilePicker = async () => [{
      name: "Radar.ini",
      getFile: async () => new File([text], "Radar.ini"),
      createWritable: async () => { throw new DOMException("Write permission denied.", "NotAllowedError"); },
    }];
  };
  const page2 = await context.newPage();
  await page2.addInitScript(noWrite, shipped.toString("latin1"));
  await page2.goto(PAGE);
  await page2.waitForSelector('body[data-ready="1"]');
  await page2.click("#startShipped");
  await page2.click("#openBack");
  await opened(page2, "Radar.ini");
  await page2.fill("#moveX", "3");
  await page2.press("#moveX", "Enter");
  assert.deepEqual(await save(page2), withValues(shipped, { "Radar.Move.X": "3" }));
  assert.match(await message(page2), /could not write into Radar\.ini.*Veldrane\\Radar\.ini.*administrator/s);
  await page2.close();
});

test("the picture for the README, and no request left the page", async () => {
  const page = await openEditor("1280x720");
  await page.setViewportSize({ width: 1640, height: 760 });
  await page.selectOption("#elements", { label: "Radar map" });
  await page.waitForTimeout(100);
  fs.mkdirSync(path.dirname(env.SCREENSHOT), { recursive: true });
  await page.screenshot({ path: env.SCREENSHOT });
  await page.close();
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(requests.filter((u) => !u.startsWith("file:") && !u.startsWith("data:") && !u.startsWith("blob:")), []);
});

test("the page writes only numbers the plug-in reads: a scale past the largest is refused and says so", async () => {
  const far = withValues(shipped, { "Radar.Main.X-scale": "3e38" });
  const page = await openEditor();
  await openFile(page, far, "Far.ini");
  await opened(page, "Far.ini");
  await page.fill("#scale", "120");
  await page.press("#scale", "Enter");
  assert.match(await message(page), /Scaling by 120 % would make Radar\.Main\.X-scale .*cannot read.*Nothing was changed/);
  assert.deepEqual(await save(page), far, "nothing written");
  // Within the range, values of 1e21 and more are written as the plug-in reads them.
  const big = withValues(shipped, { "Radar.Main.X": "2e38" });
  await openFile(page, big, "Big.ini");
  await opened(page, "Big.ini");
  await page.fill("#scale", "150");
  await page.press("#scale", "Enter");
  const scaled = await save(page);
  const x = mainValues(scaled)["radar.main.x"];
  const run = runPreview(scaled, "640x448");
  assert.ok(!run.warnings.some((w) => /Radar\.Main\.X\b/i.test(w)), `${x}: ${run.warnings.join("\n")}`);
  await page.close();
});

test("scaling keeps the radar where it was put: about the map's corner nearest the screen's edges, and the page says which", async () => {
  const page = await openEditor("1280x720");
  assert.match(await page.textContent("#scaleHint"), /lower left corner/);
  // The whole radar dragged to the top right, then scaled by half again.
  await page.fill("#moveX", "460");
  await page.press("#moveX", "Enter");
  await page.fill("#moveY", "300");
  await page.press("#moveY", "Enter");
  assert.match(await page.textContent("#scaleHint"), /upper right corner/);
  const before = mainValues(await save(page));
  await page.fill("#scale", "150");
  await page.press("#scale", "Enter");
  const after = mainValues(await save(page));
  // The map's upper-right corner stays; every part keeps on the screen (640 x 448 units).
  const corner = (v) => [numberOf(v["radar.main.x"]) + numberOf(v["radar.main.x-scale"]), numberOf(v["radar.main.y"])];
  assert.deepEqual(corner(after).map((n) => Math.round(n * 10) / 10), corner(before));
  const boxes = await page.evaluate(() => {
    Module._EditorState(0);
    const n = Module._EditorNumbers() >> 3, out = [];
    for (let e = 0; e < 9; ++e) out.push(Array.from(HEAPF64.subarray(n + e * 21 + 4, n + e * 21 + 8)));
    return out;
  });
  for (const [left, top, right, bottom] of boxes) {
    assert.ok(Math.min(left, right) >= 0 && Math.max(left, right) <= 640 && Math.min(top, bottom) >= 0 && Math.max(top, bottom) <= 448,
              `a part off the screen: ${left}, ${top}, ${right}, ${bottom}`);
  }
  await page.close();
});

test("a key the file lacks is added after the last line whole, blanks and all, in the file's line end", async () => {
  const cases = [
    ["trailing blanks, no last end", "[MAIN]\r\nRadar.Main.X=40  \t", "[MAIN]\r\nRadar.Main.X=40  \t\r\nRadar.Move.X=20"],
    ["one line, no end", "[MAIN] ; Radar.ini", "[MAIN] ; Radar.ini\r\nRadar.Move.X=20"],
  ];
  const page = await openEditor();
  for (const [i, [name, before, after]] of cases.entries()) {
    await openFile(page, Buffer.from(before, "latin1"), `Case${i}.ini`);
    await opened(page, `Case${i}.ini`);
    await page.fill("#moveX", "20");
    await page.press("#moveX", "Enter");
    assert.equal((await save(page)).toString("latin1"), after, name);
  }
  await page.close();
});

test("the page shows a file's text as Windows reads it, in Windows-1252, and says so", async () => {
  const page = await openEditor();
  await openFile(page, Buffer.from("[MAIN]\r\nRadar.Main.X=40\x80\x9c caf\xe9\r\n", "latin1"));
  await page.waitForFunction(() => document.querySelector("#warnings .warn"));
  const shown = await page.$$eval("#warnings .warn", (ds) => ds.map((d) => d.textContent).join("\n"));
  assert.ok(shown.includes("40\u20AC\u0153 caf\u00E9"), shown);
  assert.match(await page.textContent("#codePage"), /Windows-1252/);
  await page.close();
});
