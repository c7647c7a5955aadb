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
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { closeBrowser, differences, gauge, launchBrowser, openPage, pngPixels, previewFrames,
         screenPixels } from "./browsers.mjs";

const env = process.env;
// The page's choice, and the preview's script line for it.
const FIXES = [["0", "", "the game as it is"], ["1", "widescreen old\n", "the old widescreen fix"],
               ["2", "widescreen new\n", "the new widescreen fix"]];
// Screens from the list and typed: 16:9 and 21:9, where the fix scales the
// radar by another factor.
const SIZES = [["1920x1080", false], ["2560x1080", true]];
// How each choice draws the radar map on a screen of `size`, from the fix's own
// formulas for the screen's width over its height: the factor across, and the
// map's size (the new version's stand-in also scales that).
function fixScale(choice, size) {
  const [w, h] = size.split("x").map(Number), ratio = w / h;
  return { across: choice === "1" ? 640 / (ratio * 448) : choice === "2" ? (4 / 3) / ratio : 1,
           size: choice === "2" ? 15 / 14 : 1 };
}
let context;

before(async () => {
  context = await launchBrowser({ width: 2900, height: 1300 }, { acceptDownloads: true });
});

after(() => closeBrowser(context));

// The page at `size`, from the list or typed, quiet (long past the start, as
// the preview's frame below), with a full health ring and no armour; with
// `fixFirst`, the game's choice is made first and the size last.
async function openScreen(size, typed, fixFirst) {
  const page = await openPage(context, { size: null });
  const pickSize = async () => {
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
  };
  if (fixFirst) await page.selectOption("#screenFix", fixFirst);
  else await pickSize();
  await page.selectOption("#zoom", "1");
  await gauge(page, 20, 0);
  await page.selectOption("#hudPreset", "quiet");
  if (fixFirst) await pickSize();
  return page;
}

// The preview's frame of a session long past its start (the about slides over,
// the watcher's looks at the first frame done), beside `fix`, at `size`; with
// `radarIni` for the shipped layout when given.
function previewFrame(fix, size, radarIni) {
  let data = env.DATA_DIR;
  if (radarIni) {
    data = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-widescreen-")), "Veldrane");
    fs.cpSync(env.DATA_DIR, data, { recursive: true });
    fs.writeFileSync(path.join(data, "Radar.ini"), radarIni);
  }
  return previewFrames(fix + "frame first\nwait 45000\nframe quiet\n", { size, data })[1];
}

// The middle of the radar map's dark green disc in a picture of `width`
// (the preview's stand-in for the game's map, over its grey background; the
// ring quarters cover its rim all round).
function mapMiddle(rgba, width) {
  let x = 0, y = 0, n = 0;
  for (let i = 0; i < rgba.length; i += 4) {
    const [r, g, b] = [rgba[i], rgba[i + 1], rgba[i + 2]];
    if (g < 110 && g - r >= 10 && g - b >= 8) {
      const p = i / 4;
      x += (p % width) + 0.5; y += Math.floor(p / width) + 0.5; ++n;
    }
  }
  assert.ok(n > 1000, `the radar map shows (${n} pixels of it)`);
  return { x: x / n, y: y / n, n };
}
// Where the player sees the radar map under `choice` on a screen of `size`
// (left, top, right, bottom in pixels), from its values in the layout, by
// default the shipped ones (40, 104, 94 x 76) moved by `move`.
function mapSeen(choice, size, move = [0, 0], map = { x: 40, y: 104, w: 94, h: 76 }) {
  const [w, h] = size.split("x").map(Number), { across, size: k } = fixScale(choice, size);
  const x = map.x + move[0], y = map.y + move[1];
  return { left: x * across * w / 640, top: h - y * h / 448, right: (x + map.w * k) * across * w / 640,
           bottom: h - (y - map.h * k) * h / 448 };
}
// The map's values and Radar.Move in a saved layout.
function savedMap(text) {
  const value = (key) => Number(new RegExp(`^${key.replace(/\./g, "\\.")}=([^\r\n]*)`, "mi").exec(text)[1].replace(",", "."));
  return { map: { x: value("Radar.Main.X"), y: value("Radar.Main.Y"), w: value("Radar.Main.X-scale"), h: value("Radar.Main.Y-scale") },
           move: [value("Radar.Move.X"), value("Radar.Move.Y")] };
}
// The map's middle `found` in a picture is that of the box the fix puts it in
// (the old version scales the ring quarters over its rim with it; the new one
// does not, so that its middle is not the box's: see mapUnits).
function nearMap(found, box, what) {
  const x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  assert.ok(Math.abs(found.x - x) <= 1.5 && Math.abs(found.y - y) <= 1.5,
            `${what}: the radar map's middle is at ${found.x.toFixed(1)}, ${found.y.toFixed(1)}, not at ` +
            `${x.toFixed(1)}, ${y.toFixed(1)} where the fix puts it`);
}
// A point of a picture under `choice` on a screen of `size` in layout units
// before the fix's factor across: the same on every screen.
function mapUnits(found, choice, size) {
  const [w, h] = size.split("x").map(Number);
  return { x: found.x / (fixScale(choice, size).across * w / 640), y: (h - found.y) * 448 / h };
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
  const middles = {}, units = {};
  for (const [size, typed] of [...SIZES, ["1280x1024", true]]) {
    const [width] = size.split("x").map(Number);
    const page = await openScreen(size, typed);
    for (const [choice, line, name] of FIXES) {
      await page.selectOption("#screenFix", choice);
      const drawn = await screenPixels(page, { drawNow: true });
      const frame = await pngPixels(context, previewFrame(line, size));
      assert.equal(frame.width * frame.height * 4, drawn.length, `${name} at ${size}: the page's screen is the preview's size`);
      const { worst, count } = differences(drawn, frame.data);
      assert.ok(worst <= 1, `${name} at ${size}: a channel differs by ${worst} from the preview (${count} channels by more than 1)`);
      middles[size + name] = mapMiddle(drawn, width);
      if (choice !== "2") {
        nearMap(middles[size + name], mapSeen(choice, size), `${name} at ${size}`);
      } else {
        units[size] = mapUnits(middles[size + name], choice, size);
        const first = units[SIZES[0][0]];
        assert.ok(Math.abs(units[size].x - first.x) <= 0.5 && Math.abs(units[size].y - first.y) <= 0.5,
                  `${name} at ${size}: the radar map's middle is at ${units[size].x.toFixed(2)}, ${units[size].y.toFixed(2)} units ` +
                  `after the fix's factor across for the screen's shape, at ${SIZES[0][0]} ${first.x.toFixed(2)}, ${first.y.toFixed(2)}`);
      }
    }
    // Not the same picture three times: the fix narrows the radar (at 5:4 the old one widens it).
    for (const [, , name] of size === "1280x1024" ? [] : FIXES.slice(1)) {
      assert.ok(middles[size + name].n < middles[size + FIXES[0][2]].n * 0.9, `${name} at ${size}: the radar is as wide as without it`);
    }
    await page.close();
  }
});

// At 2560 x 1080 the fix is chosen before the size is typed: it follows the screen.
test("with the widescreen fix, a drag of the whole radar saves the values that put it where it was dropped", async () => {
  const [dx, dy] = [150, -100];
  for (const [size, typed] of SIZES) for (const [choice, line, fixName] of FIXES) {
    const name = `${fixName} at ${size}`, width = Number(size.split("x")[0]);
    const page = await openScreen(size, typed, typed ? choice : "");
    if (!typed) await page.selectOption("#screenFix", choice);
    await page.selectOption("#elements", { label: "Whole radar" });
    const from = mapMiddle(await screenPixels(page, { drawNow: true }), width);
    if (choice !== "2") nearMap(from, mapSeen(choice, size), name);
    const box = await page.locator("#overlay").boundingBox();
    await drag(page, { x: box.x + from.x, y: box.y + from.y }, dx, dy);
    const saved = await save(page);
    const text = saved.toString("latin1");
    assert.match(text, /^Radar\.Move\.X=(?!0\r)/m, `${name}: the drag moved the radar through Radar.Move`);
    const drawn = await screenPixels(page, { drawNow: true });
    await page.close();

    // The plug-in reads the saved file beside the same fix: the radar is where it was dropped.
    const frame = await pngPixels(context, previewFrame(line, size, saved));
    const to = mapMiddle(frame.data, width);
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

// The corner of the map nearest the screen's edges, as the player sees it, is
// the one the radar scales about, and it stays where the player sees it. Three
// places: the game's own, the top right (where the new version's larger map
// puts the corner past the one its values give), and right of the middle at
// 21:9 (nearer the right edge in values, nearer the left one as seen with the
// old version).
test("with the widescreen fix, the whole radar scales about the corner the player sees", async () => {
  const shipped = fs.readFileSync(path.join(env.DATA_DIR, "Radar.ini")).toString("latin1");
  const mapWidth = (text) => Number(/^Radar\.Main\.X-scale=([^\r\n]*)/mi.exec(text)[1].replace(",", "."));
  const cases = [];
  for (const [size, typed] of SIZES) for (const fix of FIXES) cases.push([size, typed, fix, [0, 0]]);
  cases.push(["1920x1080", false, FIXES[2], [440, 300]], ["2560x1080", true, FIXES[1], [260, 0]],
             ["2560x1080", true, FIXES[2], [440, 300]]);
  for (const [size, typed, [choice, line, fixName], move] of cases) {
    const name = `${fixName} at ${size}, the radar moved ${move}`, width = Number(size.split("x")[0]);
    const height = Number(size.split("x")[1]);
    // At 2560 x 1080 the fix is chosen before the size is typed.
    const page = await openScreen(size, typed, typed ? choice : "");
    if (!typed) await page.selectOption("#screenFix", choice);
    for (const [id, value] of move[0] || move[1] ? [["#moveX", move[0]], ["#moveY", move[1]]] : []) {
      await page.fill(id, String(value));
      await page.dispatchEvent(id, "change");
    }
    await page.selectOption("#elements", { label: "Whole radar" });
    const seen = mapSeen(choice, size, move);
    if (choice !== "2") nearMap(mapMiddle(await screenPixels(page, { drawNow: true }), width), seen, name);
    const right = width - seen.right < seen.left, top = seen.top < height - seen.bottom;
    const anchor = { x: right ? seen.right : seen.left, y: top ? seen.top : seen.bottom };
    const handle = await cornerHandle(page);
    assert.ok(handle, `${name}: the whole radar's corner handle is drawn`);
    assert.ok((handle.x < anchor.x) === right && (handle.y > anchor.y) === top,
              `${name}: the corner handle is not across the radar from the map's corner nearest the screen's edges`);
    // Pulled out half way again along the line from the corner the radar scales about.
    const to = { x: handle.x + (handle.x - anchor.x) / 2, y: handle.y + (handle.y - anchor.y) / 2 };
    const box = await page.locator("#overlay").boundingBox();
    await drag(page, { x: box.x + handle.x, y: box.y + handle.y }, to.x - handle.x, to.y - handle.y);
    const drawn = await screenPixels(page, { drawNow: true });
    const saved = await save(page);
    await page.close();
    const s = mapWidth(saved.toString("latin1")) / mapWidth(shipped);
    assert.ok(Math.abs(s - 1.5) < 0.006, `${name}: pulled to half as big again as the player sees it, the radar is scaled by ${s}`);
    const frame = await pngPixels(context, previewFrame(line, size, saved));
    const { worst, count } = differences(drawn, frame.data);
    assert.ok(worst <= 1, `${name}: after scaling a channel differs by ${worst} from the preview (${count} by more than 1)`);
    // The values saved put that corner where the player saw it, beside the fix.
    const { map, move: moved } = savedMap(saved.toString("latin1"));
    const after = mapSeen(choice, size, moved, map);
    const corner = { x: right ? after.right : after.left, y: top ? after.top : after.bottom };
    assert.ok(Math.abs(corner.x - anchor.x) <= 1.5 && Math.abs(corner.y - anchor.y) <= 1.5,
              `${name}: scaled, the map's ${top ? "upper" : "lower"} ${right ? "right" : "left"} corner is at ` +
              `${corner.x.toFixed(1)}, ${corner.y.toFixed(1)} in the game, not at ${anchor.x.toFixed(1)}, ${anchor.y.toFixed(1)} ` +
              `where the player saw it`);
  }
});

test("the screenshots of the page with the widescreen fix", async () => {
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  for (const [choice, file] of [["1", "page-widescreen-old.png"], ["2", "page-widescreen-new.png"]]) {
    // A player's 1920 x 1080 screen, the page's screen fitted into its window.
    const page = await openScreen("1920x1080", false);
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
