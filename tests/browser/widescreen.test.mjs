// The layout editor page beside the widescreen fix, headless in Debian's
// chromium or (BROWSER=firefox) its firefox-esr: each choice of the game as it
// is or with either version of the fix is drawn as the preview draws it, and a
// drag of the whole radar puts it where the player dropped it. Run by CTest
// (label browser) with:
//   EDITOR_PAGE     the built "Layout editor.html"
//   DATA_DIR        dist/Veldrane (the shipped INI files and dictionaries)
//   PREVIEW         the preview's command line before its arguments (emulator, program, Veldrane.asi)
//   SCREENSHOT_DIR  where the pictures of the page go (dist/preview)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, pngPixels } from "./browsers.mjs";

const env = process.env;
const PAGE = "file://" + env.EDITOR_PAGE;
// The page's choice, and the preview's script line for it.
const FIXES = [["0", "", "the game as it is"], ["1", "widescreen old\n", "the old widescreen fix"],
               ["2", "widescreen new\n", "the new widescreen fix"]];
let context;
const pageErrors = [];

before(async () => {
  context = await launchBrowser({ width: 2900, height: 1300 }, { acceptDownloads: true });
});

after(async () => {
  await context?.close();
  assert.deepEqual(pageErrors, []);
});

// The page at `size`, from the list or typed, quiet (long past the start, as
// the preview's frame below), with a full health ring and no armour.
async function openPage(size, typed) {
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.goto(PAGE);
  await page.waitForSelector('body[data-studio="1"]');
  // The first screen: the shipped layout.
  await page.click("#startShipped");
  if (typed) {
    const [width, height] = size.split("x");
    await page.selectOption("#size", "custom");
    await page.fill("#width", width);
    await page.dispatchEvent("#width", "change");
    await page.fill("#height", height);
    await page.dispatchEvent("#height", "change");
  } else {
    await page.selectOption("#size", size);
  }
  await page.selectOption("#zoom", "1");
  for (const [id, value] of [["#health", 20], ["#armour", 0]]) {
    await page.fill(id, String(value));
    await page.dispatchEvent(id, "input");
  }
  await page.selectOption("#hudPreset", "quiet");
  return page;
}

// The screen as drawn, RGBA.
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

// The preview's frame of a session long past its start (the about slides over,
// the watcher's looks at the first frame done), beside `fix`, at `size`; with
// `radarIni` for the shipped layout when given.
function previewFrame(fix, size, radarIni) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-widescreen-"));
  let data = env.DATA_DIR;
  if (radarIni) {
    data = path.join(folder, "Veldrane");
    fs.cpSync(env.DATA_DIR, data, { recursive: true });
    fs.writeFileSync(path.join(data, "Radar.ini"), radarIni);
  }
  fs.writeFileSync(path.join(folder, "script"), fix + "frame first\nwait 45000\nframe quiet\n");
  const [program, ...args] = JSON.parse(env.PREVIEW);
  const run = spawnSync(program, [...args, data, path.join(folder, "out"), size, "--script", path.join(folder, "script")],
                        { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  return path.join(folder, "out", "frame-002.png");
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

// The middle of the radar map's dark green disc in a picture of `width`
// (the preview's stand-in for the game's map, over its grey background).
function mapMiddle(rgba, width) {
  let x = 0, y = 0, n = 0;
  for (let i = 0; i < rgba.length; i += 4) {
    const [r, g, b] = [rgba[i], rgba[i + 1], rgba[i + 2]];
    if (g < 110 && g - r >= 10 && g - b >= 8) {
      const p = i / 4;
      x += p % width; y += Math.floor(p / width); ++n;
    }
  }
  assert.ok(n > 1000, `the radar map shows (${n} pixels of it)`);
  return { x: x / n, y: y / n, n };
}

async function drag(page, from, dx, dy) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 8; ++i) await page.mouse.move(from.x + dx * i / 8, from.y + dy * i / 8);
  await page.mouse.up();
}

async function save(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  return fs.readFileSync(await download.path());
}

test("the game as it is and with either widescreen fix are drawn as the preview draws them", async () => {
  const middles = {};
  for (const [size, typed] of [["1920x1080", false], ["2560x1080", true]]) {
    const [width] = size.split("x").map(Number);
    const page = await openPage(size, typed);
    for (const [choice, line, name] of FIXES) {
      await page.selectOption("#screenFix", choice);
      const drawn = await screenPixels(page);
      const frame = await pngPixels(context, previewFrame(line, size));
      assert.equal(frame.width * frame.height * 4, drawn.length, `${name} at ${size}: the page's screen is the preview's size`);
      const { worst, count } = differences(drawn, frame.data);
      assert.ok(worst <= 1, `${name} at ${size}: a channel differs by ${worst} from the preview (${count} channels by more than 1)`);
      middles[size + name] = mapMiddle(drawn, width);
    }
    // Not the same picture three times: the fix narrows the radar.
    for (const [, , name] of FIXES.slice(1)) {
      assert.ok(middles[size + name].n < middles[size + FIXES[0][2]].n * 0.9, `${name} at ${size}: the radar is as wide as without it`);
    }
    await page.close();
  }
});

test("with the widescreen fix, a drag of the whole radar saves the values that put it where it was dropped", async () => {
  const [dx, dy] = [150, -100];
  for (const [choice, line, name] of FIXES) {
    const page = await openPage("1920x1080", false);
    await page.selectOption("#screenFix", choice);
    await page.selectOption("#elements", { label: "Whole radar" });
    const from = mapMiddle(await screenPixels(page), 1920);
    const box = await page.locator("#overlay").boundingBox();
    await drag(page, { x: box.x + from.x, y: box.y + from.y }, dx, dy);
    const saved = await save(page);
    const text = saved.toString("latin1");
    assert.match(text, /^Radar\.Move\.X=(?!0\r)/m, `${name}: the drag moved the radar through Radar.Move`);
    const drawn = await screenPixels(page);
    await page.close();

    // The plug-in reads the saved file beside the same fix: the radar is where it was dropped.
    const frame = await pngPixels(context, previewFrame(line, "1920x1080", saved));
    const to = mapMiddle(frame.data, 1920);
    assert.ok(Math.abs(to.x - from.x - dx) <= 1 && Math.abs(to.y - from.y - dy) <= 1,
              `${name}: dropped ${dx}, ${dy} pixels away, the game shows the radar ${(to.x - from.x).toFixed(1)}, ` +
              `${(to.y - from.y).toFixed(1)} away`);
    // And the page showed it there too, ring and all.
    const { worst, count } = differences(drawn, frame.data);
    assert.ok(worst <= 1, `${name}: after the drag a channel differs by ${worst} from the preview (${count} by more than 1)`);
  }
});

// The whole radar's corner handle on the page's overlay: the only solid yellow
// square, drawn about the corner.
async function cornerHandle(page) {
  return page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const c = document.getElementById("overlay"), d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const yellow = (x, y) => {
      const i = (y * c.width + x) * 4;
      return d[i] === 255 && d[i + 1] === 225 && d[i + 2] === 77 && d[i + 3] === 255;
    };
    // Its first solid 8 x 8, then its solid span along its top row and left
    // column (a square at a fractional place has blended edges; the box's
    // lines leave it through its middle), whose middle is the corner.
    for (let y = 0; y + 8 < c.height; ++y) for (let x = 0; x + 8 < c.width; ++x) {
      let solid = true;
      for (let k = 0; k < 64 && solid; ++k) solid = yellow(x + (k & 7), y + (k >> 3));
      if (!solid) continue;
      let w = 8, h = 8;
      while (yellow(x + w, y)) ++w;
      while (yellow(x, y + h)) ++h;
      return { x: x + w / 2, y: y + h / 2 };
    }
    return null;
  });
}

test("with the widescreen fix, the whole radar scales about the corner the player sees", async () => {
  const shipped = fs.readFileSync(path.join(env.DATA_DIR, "Radar.ini")).toString("latin1");
  const mapWidth = (text) => Number(/^Radar\.Main\.X-scale=([^\r\n]*)/mi.exec(text)[1].replace(",", "."));
  // The map's lower-left corner in the shipped layout (40, 104 - 76), where the
  // player sees it at 1920 x 1080: each fix narrows the radar across, at 16:9.
  const across = { "0": 1, "1": 640 / (16 / 9 * 448), "2": 0.75 };
  for (const [choice, line, name] of FIXES) {
    const page = await openPage("1920x1080", false);
    await page.selectOption("#screenFix", choice);
    await page.selectOption("#elements", { label: "Whole radar" });
    const handle = await cornerHandle(page);
    assert.ok(handle, `${name}: the whole radar's corner handle is drawn`);
    const anchor = { x: 40 * across[choice] * 3, y: 1080 - 28 * 1080 / 448 };
    // Pulled out half way again along the line from the corner the radar scales about.
    const to = { x: handle.x + (handle.x - anchor.x) / 2, y: handle.y + (handle.y - anchor.y) / 2 };
    const box = await page.locator("#overlay").boundingBox();
    await drag(page, { x: box.x + handle.x, y: box.y + handle.y }, to.x - handle.x, to.y - handle.y);
    const drawn = await screenPixels(page);
    const saved = await save(page);
    await page.close();
    const s = mapWidth(saved.toString("latin1")) / mapWidth(shipped);
    assert.ok(Math.abs(s - 1.5) < 0.006, `${name}: pulled to half as big again as the player sees it, the radar is scaled by ${s}`);
    const frame = await pngPixels(context, previewFrame(line, "1920x1080", saved));
    const { worst, count } = differences(drawn, frame.data);
    assert.ok(worst <= 1, `${name}: after scaling a channel differs by ${worst} from the preview (${count} by more than 1)`);
  }
});

test("the screenshots of the page with the widescreen fix", async () => {
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  for (const [choice, file] of [["1", "page-widescreen-old.png"], ["2", "page-widescreen-new.png"]]) {
    // A player's 1920 x 1080 screen, the page's screen fitted into its window.
    const page = await openPage("1920x1080", false);
    await page.setViewportSize({ width: 1920, height: 1080 });
    await page.selectOption("#zoom", "fit");
    await page.selectOption("#hudPreset", "weaponWanted");
    await page.selectOption("#screenFix", choice);
    await page.selectOption("#elements", { label: "Whole radar" });
    await page.evaluate(() => Editor.drawNow());
    await page.screenshot({ path: path.join(env.SCREENSHOT_DIR, file) });
    await page.close();
  }
});
