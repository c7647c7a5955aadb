// The page never loses a player's work: a file is written only with the layout
// that came from it, every edit (layouts and pictures alike) is saved or asked
// about, and undo's memory stays bounded. Headless in Debian's chromium or
// (BROWSER=firefox) its firefox-esr. Run by CTest (label browser) with:
//   EDITOR_PAGE  the built "Layout editor.html"
//   DATA_DIR     dist/Veldrane (the shipped INI files and dictionaries)
//   TXD_TOOL     the txd tool's command line before its arguments (emulator, program)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeBrowser, launchBrowser, memoryAtRest, openPage, pickDictionary, pngFile, screenPixels, toolBuild }
  from "./browsers.mjs";

const env = process.env;
const shipped = fs.readFileSync(path.join(env.DATA_DIR, "Radar.ini"));
let context;

before(async () => {
  context = await launchBrowser({ width: 1640, height: 900 }, { acceptDownloads: true });
  context.setDefaultTimeout(120000);
});

after(() => closeBrowser(context));

async function save(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  return fs.readFileSync(await download.path());
}

async function saveDictionary(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#txdSave")]);
  return fs.readFileSync(await download.path());
}

async function openFile(page, bytes, name) {
  await page.setInputFiles("#open", { name, mimeType: "text/plain", buffer: Buffer.from(bytes) });
  await page.waitForFunction((n) => document.getElementById("fileName").textContent.startsWith("Layout: " + n), name);
}

async function typeMove(page, axis, value) {
  await page.fill("#move" + axis, value);
  await page.press("#move" + axis, "Enter");
}

// The file with the value of each key (first line of it) set as given.
function withValues(bytes, values) {
  let text = Buffer.from(bytes).toString("latin1");
  for (const [key, value] of Object.entries(values)) {
    const re = new RegExp("^(" + key.replace(/\./g, "\\.") + "=)[^\\r\\n]*", "mi");
    assert.match(text, re, key);
    text = text.replace(re, (_, head) => head + value);
  }
  return Buffer.from(text, "latin1");
}

const message = async (page) => (await page.textContent("#message")) ?? "";
const studioMessage = async (page) => (await page.textContent("#studioMessage")) ?? "";

// Whether closing the tab asks first.
async function closeAsks(page) {
  await page.click("#stage");
  const dialogs = [];
  page.on("dialog", (d) => { dialogs.push(d.type()); d.accept(); });
  await page.close({ runBeforeUnload: true });
  await new Promise((r) => setTimeout(r, 500));
  return dialogs.includes("beforeunload");
}

// An 8-bit RGBA PNG of one colour.
const png = (width, height, colour) => pngFile(width, height, () => colour);

// Drops files ({ name, bytes }) onto the element `selector` finds, as a player's
// drag and drop does; then, with `pickNext`, picks that dictionary at once, before
// any file is read.
async function drop(page, selector, files, pickNext = null) {
  await page.evaluate(async ({ selector, files, pickNext }) => {
    const target = document.querySelector(selector);
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: "image/png" }));
    target.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    if (pickNext !== null) {
      const pick = document.getElementById("txdPick");
      pick.value = String(pickNext);
      pick.dispatchEvent(new Event("change"));
    }
  }, { selector, files: files.map((f) => ({ name: f.name, b64: f.bytes.toString("base64") })), pickNext });
}

// Drops one picture onto a texture's row and waits for the page to take it.
async function replaceTexture(page, texture, bytes) {
  await drop(page, `.texture[data-name="${texture}"]`, [{ name: texture + ".png", bytes }]);
  await page.waitForFunction((t) => document.getElementById("studioMessage").textContent.startsWith(t + " now shows"), texture);
}

// A dictionary as Save would write it now, read without saving (a save counts as saved).
async function dictionaryNow(page, index) {
  return Buffer.from(await page.evaluate((d) => {
    const sp = Module._malloc(4), p = Module._StudioSaveDictionary(d, sp), size = HEAP32[sp >> 2];
    Module._free(sp);
    return Array.from(HEAPU8.subarray(p, p + size));
  }, index));
}

// ---- A file is written only with the layout that came from it ---------------------------------

// A stand-in for the File System Access picker: its one file holds `text`, and
// its handle records every write it receives (window.writes).
function standInPicker(text) {
  window.writes = [];
  window.showOpenFilePicker = async () => [{
    name: "Radar.ini",
    getFile: async () => new File([text], "Radar.ini"),
    createWritable: async () => {
      const parts = [];
      return {
        write: async (data) => { parts.push(Array.from(new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data))); },
        close: async () => { window.writes.push(parts.flat()); },
      };
    },
  }];
}

test("undo past the open leaves the file behind: Save downloads, names the layout, and writes the file only with its own layout", async () => {
  const own = withValues(shipped, { "Radar.Main.X": "33", "Radar.Move.Y": "-4" });
  // Before the open: the shipped layout, or one with an edit of its own.
  const cases = [
    ["one undo right after opening", false, 1],
    ["a nudge, then two undos", true, 2],
  ];
  for (const [name, nudge, undos] of cases) {
    const page = await openPage(context, { beforeLoad: [standInPicker, own.toString("latin1")] });
    await page.click("#openBack");
    await page.waitForFunction(() => document.getElementById("fileName").textContent.startsWith("Layout: Radar.ini"));
    assert.equal(await page.textContent("#save"), "Save into Radar.ini", name);
    await page.locator("#overlay").focus();
    if (nudge) await page.keyboard.press("ArrowRight");
    for (let i = 0; i < undos; ++i) await page.click("#undo");
    assert.match(await page.textContent("#fileName"), /^Layout: the shipped Radar\.ini/, name);
    assert.equal(await page.textContent("#save"), "Save (download)", name);
    assert.deepEqual(await save(page), shipped, name + ": the download is the shipped layout");
    assert.match(await message(page), /^Saved the shipped layout, not a layout of yours/, name);
    assert.deepEqual(await page.evaluate(() => window.writes), [], name + ": the player's file was written");
    // Redo brings the file back with its layout, and Save writes it there.
    for (let i = 0; i < undos; ++i) await page.click("#redo");
    assert.equal(await page.textContent("#save"), "Save into Radar.ini", name);
    await page.click("#save");
    await page.waitForFunction(() => window.writes.length === 1);
    const written = Buffer.from(await page.evaluate(() => window.writes[0]));
    assert.deepEqual(written, nudge ? withValues(own, { "Radar.Main.X": "34" }) : own, name + ": written into Radar.ini");
    assert.equal(await message(page), "Saved into Radar.ini: the layout from Radar.ini" + (nudge ? ", with your changes." : "."), name);
    await page.close();
  }
});

// ---- Every edit is saved or asked about ------------------------------------------------------------

test("the page opens on a choice: the player's Radar.ini or the shipped layout, and a Save names which", async () => {
  const own = withValues(shipped, { "Radar.Main.Y": "100" });
  // Without the File System Access picker (Firefox): the browser's file input.
  const page = await openPage(context, { start: null, beforeLoad: [() => { window.showOpenFilePicker = undefined; }, null] });
  assert.ok(await page.evaluate(() => document.getElementById("start").open && document.getElementById("start").matches(":modal")),
            "the first screen is up, over the page");
  assert.equal(await page.textContent("#startOpen"), "Open my Radar.ini…");
  assert.equal(await page.textContent("#startShipped"), "Start from the shipped layout");
  assert.match(await page.textContent("#start"), /Veldrane\\Radar\.ini in the game folder/);
  // A file that is no layout keeps the choice up, and says why.
  await page.setInputFiles("#startFile", { name: "Radar.ini", mimeType: "text/plain", buffer: Buffer.from("[Other]\r\nA=1\r\n") });
  await page.waitForFunction(() => document.getElementById("startMessage").textContent);
  assert.ok(await page.evaluate(() => document.getElementById("start").open));
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#startOpen")]);
  await chooser.setFiles({ name: "Radar.ini", mimeType: "text/plain", buffer: own });
  await page.waitForFunction(() => !document.getElementById("start").open);
  assert.equal(await page.textContent("#fileName"), "Layout: Radar.ini");
  // The player's layout is the start, not a step of undo.
  await page.click("#undo");
  assert.deepEqual(await save(page), own);
  assert.match(await message(page), /^Saved the layout from Radar\.ini\. Radar\.ini was downloaded/);
  await page.locator("#overlay").focus();
  await page.keyboard.press("ArrowRight");
  await save(page);
  assert.match(await message(page), /^Saved the layout from Radar\.ini, with your changes\./);
  await page.close();
});

test("a second layout opened over unsaved edits keeps the question before closing", async () => {
  const cases = [
    ["edited, then another opened", true, true],
    ["saved, then another opened", false, false],
  ];
  for (const [name, unsaved, asks] of cases) {
    const page = await openPage(context);
    await typeMove(page, "X", "20");
    if (!unsaved) await save(page);
    await openFile(page, withValues(shipped, { "Radar.Main.Y": "90" }), "Other.ini");
    assert.equal(await closeAsks(page), asks, name);
  }
});

test("Ctrl+Z while the pointer is down in a drag does nothing, and every edit stays one undo away", async () => {
  const page = await openPage(context);
  await typeMove(page, "X", "20");
  const box = await page.locator("#overlay").boundingBox();
  // The middle of the radar map, moved by Radar.Move.X = 20: (87 + 20, 66) in layout units.
  const from = { x: box.x + 107 * 2, y: box.y + 720 - 66 * 720 / 448 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 20, from.y);
  await page.keyboard.press("Control+z");
  await page.mouse.move(from.x + 40, from.y);
  await page.mouse.up();
  const moved = withValues(shipped, { "Radar.Move.X": "20", "Radar.Main.X": "60" });
  assert.deepEqual((await save(page)).toString("latin1"), moved.toString("latin1"), "the drag and the edit before it");
  await page.click("#undo");
  assert.deepEqual(await save(page), withValues(shipped, { "Radar.Move.X": "20" }), "one undo: the drag");
  await page.click("#undo");
  assert.deepEqual(await save(page), shipped, "two: the edit before the drag");
  await page.close();
});

test("a replaced picture is a step of undo among the layout's, and unsaved pictures ask before closing", async () => {
  const page = await openPage(context);
  const shippedWanted = fs.readFileSync(path.join(env.DATA_DIR, "wanted.txd"));
  const before = await screenPixels(page, { drawNow: true });
  await typeMove(page, "X", "20");
  await pickDictionary(page, "wanted.txd");
  await replaceTexture(page, "w3", png(128, 16, [255, 0, 255, 255]));
  const replaced = await saveDictionary(page);
  assert.ok(!replaced.equals(shippedWanted));
  // Undo takes the picture back first, then the layout's edit; Redo makes both again.
  await page.click("#undo");
  assert.ok((await saveDictionary(page)).equals(shippedWanted), "one undo puts the stars back");
  assert.deepEqual(await save(page), withValues(shipped, { "Radar.Move.X": "20" }), "and keeps the layout's edit");
  await page.click("#undo");
  assert.deepEqual(await save(page), shipped);
  assert.equal((await screenPixels(page, { drawNow: true })).compare(before), 0, "the screen as it was before both");
  await page.click("#redo");
  await page.click("#redo");
  assert.ok((await saveDictionary(page)).equals(replaced), "redo");
  await page.close();

  // Closing with pictures replaced and not saved asks; saved, it does not.
  for (const [name, savedFirst, asks] of [["replaced", false, true], ["replaced and saved", true, false]]) {
    const p = await openPage(context);
    await pickDictionary(p, "health.txd");
    for (let i = 0; i < 3; ++i) await replaceTexture(p, `h${i}`, png(64, 64, [i * 60, 255, 0, 255]));
    if (savedFirst) await saveDictionary(p);
    assert.equal(await closeAsks(p), asks, name);
  }
});

test("opening a dictionary of the same name over unsaved pictures asks, and Undo brings them back", async () => {
  const WANTED = 2;
  const page = await openPage(context);
  const shippedWanted = fs.readFileSync(path.join(env.DATA_DIR, "wanted.txd"));
  await pickDictionary(page, "wanted.txd");
  await replaceTexture(page, "w3", png(128, 16, [255, 0, 0, 255]));
  const mine = await dictionaryNow(page, WANTED);
  const openOver = async (asks) => {
    await page.evaluate(() => { document.getElementById("studioMessage").textContent = ""; });
    await page.setInputFiles("#txdOpen", { name: "wanted.txd", mimeType: "application/octet-stream", buffer: shippedWanted });
    if (!asks) return;
    await page.waitForFunction(() => document.getElementById("studioAsk").open);
    assert.match(await page.textContent("#studioAskText"), /wanted\.txd holds pictures you replaced and did not save/);
  };
  // Kept: nothing changes.
  await openOver(true);
  await page.click("#studioAskNo");
  assert.match(await studioMessage(page), /Nothing was opened/);
  assert.ok((await dictionaryNow(page, WANTED)).equals(mine), "the replaced picture is gone");
  // Opened over them: the file's pictures, the question before closing stays, and Undo brings the player's back.
  await openOver(true);
  await page.click("#studioAskYes");
  await page.waitForFunction(() => /^Opened wanted\.txd/.test(document.getElementById("studioMessage").textContent));
  assert.ok((await dictionaryNow(page, WANTED)).equals(shippedWanted));
  await page.click("#undo");
  assert.ok((await dictionaryNow(page, WANTED)).equals(mine), "undo did not bring the replaced picture back");
  // Saved, they are no longer at stake: no question.
  assert.ok((await saveDictionary(page)).equals(mine));
  await openOver(false);
  await page.waitForFunction(() => /^Opened wanted\.txd/.test(document.getElementById("studioMessage").textContent));
  assert.equal(await page.evaluate(() => document.getElementById("studioAsk").open), false);
  await page.close();

  // Opened over unsaved pictures, then the tab closed: asked.
  const p = await openPage(context);
  await pickDictionary(p, "wanted.txd");
  await replaceTexture(p, "w3", png(128, 16, [255, 0, 0, 255]));
  await p.setInputFiles("#txdOpen", { name: "wanted.txd", mimeType: "application/octet-stream", buffer: shippedWanted });
  await p.waitForFunction(() => document.getElementById("studioAsk").open);
  await p.click("#studioAskYes");
  await p.waitForFunction(() => /^Opened wanted\.txd/.test(document.getElementById("studioMessage").textContent));
  assert.equal(await closeAsks(p), true, "closing after opening over unsaved pictures did not ask");
});

test("inside the Pictures panel a drop goes to a texture or is refused, and several go to the textures of their names", async () => {
  const shippedHealth = fs.readFileSync(path.join(env.DATA_DIR, "health.txd"));
  const red = png(64, 64, [255, 0, 0, 255]), green = png(64, 64, [0, 255, 0, 255]);
  const page = await openPage(context);
  await pickDictionary(page, "health.txd");
  const screen = await screenPixels(page, { drawNow: true });
  // Beside the rows: on the list's frame, on the hint, on the panel's heading.
  for (const where of ["#textures", "#pictures .hint", "#pictures h2"]) {
    await page.evaluate(() => { document.getElementById("studioMessage").textContent = ""; });
    await drop(page, where, [{ name: "shot.png", bytes: red }]);
    await page.waitForFunction(() => document.getElementById("studioMessage").textContent);
    assert.match(await studioMessage(page), /'shot\.png' was dropped beside the list.*names no texture of health\.txd.*Nothing was changed/, where);
    assert.equal((await screenPixels(page, { drawNow: true })).compare(screen), 0, where + ": the screen changed (the picture became its background?)");
    assert.ok((await saveDictionary(page)).equals(shippedHealth), where);
  }
  // Named after a texture, beside the rows or several onto one row: each to its own texture; others refused.
  const expected = toolBuild("health.txd", { "h0.png": red, "h5.png": green });
  for (const [where, files] of [["#textures", [["h0.png", red], ["h5.png", green], ["h99.png", red]]],
                                ['.texture[data-name="h7"]', [["H0.png", red], ["h5.png", green], ["notes.txt", red]]]]) {
    await drop(page, where, files.map(([name, bytes]) => ({ name, bytes })));
    await page.waitForFunction(() => /now shows/.test(document.getElementById("studioMessage").textContent));
    const said = await studioMessage(page);
    assert.match(said, /h0 now shows H?h?0\.png, h5 now shows h5\.png/i, where);
    assert.match(said, /'(h99\.png' .*names no texture|notes\.txt' is not a PNG)/, where);
    assert.ok((await saveDictionary(page)).equals(expected.bytes), where + ": not the txd tool's build with h0 and h5 replaced");
    await page.click("#undo");
    assert.ok((await saveDictionary(page)).equals(shippedHealth), where + ": one step of undo");
  }
  await page.close();
});

test("a drop's dictionary is the one shown when it lands, whatever is picked next", async () => {
  const page = await openPage(context);
  const shippedWanted = fs.readFileSync(path.join(env.DATA_DIR, "wanted.txd"));
  const shippedHealth = fs.readFileSync(path.join(env.DATA_DIR, "health.txd"));
  await pickDictionary(page, "wanted.txd");
  const stars = png(128, 16, [255, 0, 0, 255]);
  // Dropped onto w3 (the fourth texture), and health.txd picked at once, before the file is read.
  await drop(page, '.texture[data-name="w3"]', [{ name: "stars.png", bytes: stars }], 0);
  await page.waitForFunction(() => document.getElementById("studioMessage").textContent);
  assert.match(await studioMessage(page), /^w3 now shows stars\.png/);
  assert.ok((await saveDictionary(page)).equals(shippedHealth), "health.txd's fourth texture was replaced");
  await page.selectOption("#txdPick", "2");
  assert.ok((await saveDictionary(page)).equals(toolBuild("wanted.txd", { "w3.png": stars }).bytes), "w3 was not replaced");
  assert.ok(!shippedWanted.equals(toolBuild("wanted.txd", { "w3.png": stars }).bytes));
  await page.close();
});

test("a picture of another size is named as the txd tool names it", async () => {
  const page = await openPage(context);
  await pickDictionary(page, "health.txd");
  const cases = [
    ["another shape", png(128, 64, [255, 0, 0, 255])],
    ["the same shape, larger", png(128, 128, [255, 0, 0, 255])],
  ];
  for (const [name, picture] of cases) {
    const tool = toolBuild("health.txd", { "h0.png": picture });
    const note = tool.said.match(/note: '[^']*h0\.png': ([^\n]*)/);
    assert.ok(note, `${name}: the tool said ${tool.said}`);
    await drop(page, '.texture[data-name="h0"]', [{ name: "h0.png", bytes: picture }]);
    await page.waitForFunction(() => /h0 now shows/.test(document.getElementById("studioMessage").textContent));
    assert.ok((await studioMessage(page)).includes(note[1] + "."), `${name}: ${await studioMessage(page)} does not say: ${note[1]}`);
    await page.click("#undo");
  }
  await page.close();
});

// ---- Undo's memory stays bounded -------------------------------------------------------------------

// A layout of 1 MB: the shipped file, then 74,058 keys the plug-in does not read.
function largeLayout() {
  const lines = Array.from({ length: 74058 }, (_, i) => "J" + String(i).padStart(5, "0") + "=");
  const base = shipped.toString("latin1") + lines.join("\r\n") + "\r\n";
  const pad = (1 << 20) - Buffer.byteLength(base, "latin1");
  const each = Math.floor(pad / lines.length), extra = pad - each * lines.length;
  return Buffer.from(shipped.toString("latin1") + lines.map((l, i) => l + "v".repeat(each + (i < extra ? 1 : 0))).join("\r\n") + "\r\n",
                     "latin1");
}

test("300 nudges of a 1 MB layout hold little memory, and undo still goes back through every one", async () => {
  const big = largeLayout();
  // A browser of its own: the whole browser's memory is what is measured, and
  // the pages that earlier tests opened and closed are let go of at the
  // browser's own pace, by tens of megabytes either way.
  const own = await launchBrowser({ width: 1640, height: 900 }, { acceptDownloads: true });
  try {
    const page = await openPage(own);
    await openFile(page, big, "Big.ini");
    await page.selectOption("#elements", { label: "Radar map" });
    const rest = await memoryAtRest(own);
    // As a held arrow key's repeats reach the page: each a task of its own.
    const nudges = 300;
    await page.evaluate(async (n) => {
      for (let i = 0; i < n; ++i) {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
        await new Promise((r) => setTimeout(r, 0));
      }
    }, nudges);
    assert.equal(await page.inputValue("#value0"), String(40 + nudges));
    const grown = (await memoryAtRest(own) - rest) / (1 << 20);
    // Each whole copy was 1 MB: 300 MB and more.
    assert.ok(grown < 100, `the browser grew by ${grown.toFixed(0)} MB over ${nudges} nudges`);
    await page.evaluate((n) => {
      for (let i = 0; i < n; ++i) window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));
    }, nudges);
    assert.deepEqual(await save(page), big);
  } finally {
    await closeBrowser(own);
  }
});

test("undo holds at most 64 MB: past that it lets the oldest steps go, and says so", async () => {
  const ABOUT = 5;
  const page = await openPage(context);
  await pickDictionary(page, "about.txd");
  // Each a step that holds about.txd's file, 1 MB.
  for (let i = 0; i < 70; ++i) await replaceTexture(page, "about1", png(1024, 512, [i * 3, 255 - i * 3, 0, 255]));
  const said = await message(page);
  const letGo = Number((said.match(/^Undo keeps 64 MB of changes: the oldest (\d+) steps were let go/) ?? [])[1]);
  assert.ok(letGo > 0, said);
  assert.ok(await page.evaluate(() => History.held()) <= 64 << 20);
  // Undo goes back through every step it holds, and no further.
  let undone = 0;
  while (await page.evaluate(() => History.back())) ++undone;
  assert.equal(undone, 70 - letGo);
  assert.ok(!(await dictionaryNow(page, ABOUT)).equals(fs.readFileSync(path.join(env.DATA_DIR, "about.txd"))),
            "the steps let go of were undone all the same");
  await page.close();
});
