// What a player new to the layout editor page looks for first, headless in
// Debian's chromium or (BROWSER=firefox) its firefox-esr: the HUD drawn over a
// moved radar, every weapon's icon, the wanted panel's blink, a page that fits
// the player's own screen, and hints that fit the browser. Run by CTest (label
// browser) with:
//   EDITOR_PAGE     the built "Layout editor.html"
//   DATA_DIR        dist/Veldrane (the shipped Radar.ini)
//   SCREENSHOT_DIR  where the pictures of the page go (dist/preview)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { browserName, closeBrowser, launchBrowser, openPage } from "./browsers.mjs";

const env = process.env;
const shipped = fs.readFileSync(path.join(env.DATA_DIR, "Radar.ini"));
let context;

before(async () => {
  context = await launchBrowser({ width: 1366, height: 768 }, { acceptDownloads: true });
});

after(() => closeBrowser(context));

async function type(page, id, text) {
  await page.fill(id, text);
  await page.press(id, "Enter");
}

// A hash of a canvas's pixels as drawn now (the screen drawn first), and how
// many of them are the overlap outline's red.
async function canvasFacts(page, id) {
  return page.evaluate((canvasId) => {
    Editor.drawNow();
    const c = document.getElementById(canvasId);
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let hash = 2166136261, red = 0;
    for (let i = 0; i < data.length; i += 4) {
      for (let k = 0; k < 4; ++k) hash = Math.imul(hash ^ data[i + k], 16777619);
      if (data[i + 3] > 100 && data[i] > 200 && data[i + 1] < 110 && data[i + 2] < 100) ++red;
    }
    return { hash: hash >>> 0, red };
  }, id);
}

// The same text as the shipped file's, with the given keys' values.
function withValues(bytes, values) {
  let text = Buffer.from(bytes).toString("latin1");
  for (const [key, value] of Object.entries(values)) {
    const re = new RegExp("^(" + key.replace(/\./g, "\\.") + "=)[^\\r\\n]*", "mi");
    assert.match(text, re, key);
    text = text.replace(re, (_, head) => head + value);
  }
  return Buffer.from(text, "latin1");
}

test("a radar moved under the HUD is warned about by name and outlined on the screen, not in the picture or the file", async () => {
  const page = await openPage(context);
  assert.match(await page.textContent("#warnings"), /^None/, "the shipped layout overlaps nothing");
  assert.equal((await canvasFacts(page, "overlay")).red, 0, "nothing is outlined red for the shipped layout");
  const before = await canvasFacts(page, "screen");

  // The top right, where the weapon icon, its ammo and the wanted stars are.
  await type(page, "#moveX", "480");
  await type(page, "#moveY", "300");
  const warnings = await page.textContent("#warnings");
  for (const said of [/Radar map lies under the weapon icon, the ammo and the money change/,
                      /Black ring lies under the wanted stars, the weapon icon, the ammo and the money change/,
                      /Ring quarter 2 \(upper right\) lies under/]) {
    assert.match(warnings, said);
  }
  assert.doesNotMatch(warnings, /None/);
  // Under the element too, when it is picked.
  await page.selectOption("#elements", { label: "Black ring" });
  assert.match(await page.textContent("#elementWarnings"), /Black ring lies under the wanted stars/);
  const overlay = await canvasFacts(page, "overlay");
  assert.ok(overlay.red > 2000, `the overlaps are outlined on the screen (${overlay.red} red pixels)`);
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  await page.selectOption("#zoom", "fit");
  await page.screenshot({ path: path.join(env.SCREENSHOT_DIR, "layout-editor-overlaps.png") });
  await page.selectOption("#zoom", "1");
  // The game's picture has no outline in it: moved back, it is the picture it was.
  await type(page, "#moveX", "0");
  await type(page, "#moveY", "0");
  assert.equal((await canvasFacts(page, "screen")).hash, before.hash, "the outline was drawn into the game's picture");
  assert.equal((await canvasFacts(page, "overlay")).red, 0, "the outline stays once the radar is back");

  // Half way, only what is really there: the money change and the ammo lie at the top, the icon below them.
  await type(page, "#moveX", "480");
  await type(page, "#moveY", "230");
  const lower = await page.textContent("#warnings");
  assert.match(lower, /Radar map lies under the weapon icon, where it shows/);
  assert.doesNotMatch(lower, /wanted stars/);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  assert.deepEqual(fs.readFileSync(await download.path()), withValues(shipped, { "Radar.Move.X": "480", "Radar.Move.Y": "230" }));
  await page.close();
});

test("every weapon type with an icon is offered by the game's name, and each shows its own picture", async () => {
  const page = await openPage(context);
  await page.selectOption("#hudPreset", "quiet");
  const options = await page.$$eval("#hudWeapon option", (os) => os.map((o) => [Number(o.value), o.textContent]));
  assert.equal(options.length, 45, "none lately and the 44 types with an icon");
  const named = Object.fromEntries(options);
  for (const [type, name] of [[0, "Fist"], [8, "Katana"], [9, "Chainsaw"], [15, "Cane"], [32, "Tec-9"], [33, "Country Rifle"],
                              [40, "Detonator"], [44, "Night Vision Goggles"], [45, "Thermal Goggles"], [46, "Parachute"]]) {
    assert.equal(named[type], name, `type ${type}`);
  }
  for (const type of [19, 20, 21]) assert.equal(named[type], undefined, `type ${type} has no icon`);
  const seen = new Map();
  const none = (await canvasFacts(page, "screen")).hash;
  for (const [type, name] of options) {
    if (type < 0) continue;
    await page.selectOption("#hudWeapon", String(type));
    const { hash } = await canvasFacts(page, "screen");
    assert.notEqual(hash, none, `${name}: no icon shows`);
    seen.set(hash, [...(seen.get(hash) ?? []), name]);
  }
  // 43 pictures: both goggles share one.
  const shared = [...seen.values()].filter((names) => names.length > 1);
  assert.deepEqual(shared, [["Night Vision Goggles", "Thermal Goggles"]]);
  await page.close();
});

test("Wanted 3, blinking shows the stars, a moment into the blink", async () => {
  const page = await openPage(context);
  await page.selectOption("#hudPreset", "quiet");
  const quiet = (await canvasFacts(page, "screen")).hash;
  await page.selectOption("#hudPreset", "blink");
  const blink = (await canvasFacts(page, "screen")).hash;
  assert.notEqual(blink, quiet, "the blinking panel shows no stars");
  // The same stars as the steady panel's.
  await page.$eval("#hudBlink", (box) => { box.checked = false; box.dispatchEvent(new Event("change", { bubbles: true })); });
  assert.equal((await canvasFacts(page, "screen")).hash, blink, "the blink shows other stars than the steady panel");
  await page.close();
});

// A screen of w x h CSS pixels at a device pixel ratio, as the page sees it.
function screenOf({ w, h, ratio }) {
  Object.defineProperty(Screen.prototype, "width", { get: () => w });
  Object.defineProperty(Screen.prototype, "height", { get: () => h });
  Object.defineProperty(window, "devicePixelRatio", { get: () => ratio });
}

test("the page starts at the player's screen size, and lists the common laptop sizes", async () => {
  const sizes = await (await openPage(context, { size: null })).$$eval("#size option", (os) => os.map((o) => o.value));
  for (const size of ["1366x768", "1600x900", "1920x1080"]) assert.ok(sizes.includes(size), size);
  const cases = [
    // the screen in CSS pixels and its ratio, the size chosen, and the typed size shown
    [{ w: 1920, h: 1080, ratio: 1 }, "1920x1080", null],
    [{ w: 1366, h: 768, ratio: 1 }, "1366x768", null],
    [{ w: 1536, h: 864, ratio: 1.25 }, "1920x1080", null],  // 1920 x 1080 at 125 % in Windows
    [{ w: 1440, h: 900, ratio: 1 }, "custom", [1440, 900]],
  ];
  for (const [screen, size, typed] of cases) {
    const page = await openPage(context, { size: null, beforeLoad: [screenOf, screen] });
    const label = `${screen.w} x ${screen.h} at ${screen.ratio}`;
    assert.equal(await page.inputValue("#size"), size, label);
    const [w, h] = typed ?? size.split("x").map(Number);
    assert.deepEqual(await page.$eval("#screen", (c) => [c.width, c.height]), [w, h], label);
    if (typed) {
      assert.deepEqual([await page.inputValue("#width"), await page.inputValue("#height")], typed.map(String), label);
      assert.equal(await page.isVisible("#width"), true, label);
    }
    await page.close();
  }
});

test("in a 1366 x 768 window the radar is placed without scrolling: Scale, the element list and the pictures in view", async () => {
  const page = await openPage(context, { size: null, viewport: { width: 1366, height: 768 } });
  const outside = await page.evaluate(() => {
    const out = [];
    for (const id of ["moveX", "scale", "applyScale", "elements", "hudPreset", "hudWeapon", "txdOpenButton", "txdPick", "warnings"]) {
      const r = document.getElementById(id).getBoundingClientRect();
      if (!(r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth)) out.push(id);
    }
    const stage = document.getElementById("overlay").getBoundingClientRect();
    if (!(stage.right <= innerWidth && stage.bottom <= innerHeight)) out.push("the screen");
    if (document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth) out.push("the page scrolls");
    return out;
  });
  assert.deepEqual(outside, [], "out of view at 1366 x 768");
  // The element list shows every element at once.
  assert.equal(await page.$eval("#elements", (list) => list.scrollHeight <= list.clientHeight), true);
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  await page.selectOption("#elements", { label: "Radar map" });
  await page.screenshot({ path: path.join(env.SCREENSHOT_DIR, "layout-editor-1366x768.png") });
  await page.close();
});

test("the Program Files hint shows where the browser has the file picker it speaks of", async () => {
  const without = () => { delete Window.prototype.showOpenFilePicker; delete window.showOpenFilePicker; };
  const withPicker = () => {
    if (!window.showOpenFilePicker) window.showOpenFilePicker = () => Promise.reject(new DOMException("aborted", "AbortError"));
  };
  for (const [name, beforeLoad, shown] of [["as the browser is", null, browserName === "chromium"],
                                           ["without the picker", without, false], ["with the picker", withPicker, true]]) {
    const page = await openPage(context, { beforeLoad: beforeLoad && [beforeLoad] });
    assert.equal(await page.evaluate(() => "showOpenFilePicker" in window), shown, `${name}: the picker`);
    assert.equal(await page.isVisible("#programFiles"), shown, `${name}: the hint`);
    assert.equal(await page.isVisible("#openBack"), shown, `${name}: its button`);
    await page.close();
  }
});
