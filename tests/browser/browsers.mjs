// The browsers the page's tests and benchmarks drive, headless, each in a fresh
// profile: Debian's chromium through playwright-core, and Debian's firefox-esr
// through puppeteer-core (firefox.mjs). BROWSER=firefox picks Firefox.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import zlib from "node:zlib";

export const browserName = process.env.BROWSER === "firefox" ? "firefox" : "chromium";

// The flags keep chromium off the network: this machine has none, and without
// them chromium tries its own services many times at each start. Chromium will
// not start as root inside its sandbox; a player's browser keeps it.
async function launchChromium(viewport, options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport,
    args,
    ...options,
  });
  context.profileFolder = profile;
  return context;
}

// A context with newPage(): Playwright's own for chromium, and a page of the same
// face over puppeteer for Firefox. Downloads are always taken in Firefox. The
// errors thrown in the pages openPage opens are kept in its pageErrors.
export async function launchBrowser(viewport, options = {}) {
  let context;
  if (browserName === "chromium") {
    context = await launchChromium(viewport, options);
  } else {
    const { launchFirefox } = await import("./firefox.mjs");
    context = await launchFirefox(viewport);
  }
  context.pageErrors = [];
  return context;
}

// Closes a test file's browser: no page of it may have thrown an error.
export async function closeBrowser(context) {
  await context?.close();
  assert.deepEqual(context?.pageErrors ?? [], []);
}

// A new tab of the layout editor page (EDITOR_PAGE), its errors kept in the
// context's pageErrors. `start` "shipped" takes the first screen's shipped
// layout (null leaves the first screen up); then the screen `size` at 100 %
// zoom (null keeps the page's own choice). `viewport` sets the tab's size first;
// `beforeLoad`, [function, argument], runs in the page before its script.
export async function openPage(context, { start = "shipped", size = "1280x720", viewport = null, beforeLoad = null } = {}) {
  const page = await context.newPage();
  page.on("pageerror", (e) => context.pageErrors.push(e.message));
  if (viewport) await page.setViewportSize(viewport);
  if (beforeLoad) await page.addInitScript(...beforeLoad);
  await page.goto("file://" + process.env.EDITOR_PAGE);
  await page.waitForSelector('body[data-studio="1"]');
  if (start === "shipped") await page.click("#startShipped");
  if (size) {
    await page.selectOption("#size", size);
    await page.selectOption("#zoom", "1");
  }
  return page;
}

// Sets the page's health and armour counts (twentieths) as a player types them.
export async function gauge(page, health, armour) {
  for (const [id, value] of [["#health", health], ["#armour", armour]]) {
    await page.fill(id, String(value));
    await page.dispatchEvent(id, "input");
  }
}

// Picks a dictionary in the page's re-skinning panel.
export async function pickDictionary(page, file) {
  await page.selectOption("#txdPick", { label: file });
}

// The txd tool's (TXD_TOOL: its command line before its arguments) build of a
// shipped dictionary with these pictures in place of its own, and what it said.
export function toolBuild(dictionary, pictures) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-txd-"));
  const [tool, ...toolArgs] = JSON.parse(process.env.TXD_TOOL);
  const base = path.join(process.env.DATA_DIR, dictionary);
  let run = spawnSync(tool, [...toolArgs, "extract", base, path.join(folder, "pictures")], { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  for (const [name, bytes] of Object.entries(pictures)) fs.writeFileSync(path.join(folder, "pictures", name), bytes);
  run = spawnSync(tool, [...toolArgs, "build", "--base", base, path.join(folder, "pictures"), path.join(folder, dictionary)],
                  { encoding: "latin1" });
  assert.equal(run.status, 0, run.stderr);
  return { bytes: fs.readFileSync(path.join(folder, dictionary)), said: run.stderr };
}

// For the benchmarks: a fresh browser of `viewport` with the page `file` open
// in it, and the time to the page's first drawn frame, in ms from the start of
// navigation (as performance.now() counts).
export async function openTimed(file, viewport) {
  const context = await launchBrowser(viewport);
  const page = await context.newPage();
  await page.goto("file://" + file);
  await page.waitForFunction(() => document.body.dataset.firstFrame);
  return { context, page, firstFrame: Number(await page.evaluate(() => document.body.dataset.firstFrame)) };
}

// The preview (PREVIEW: its command line before its arguments) run on `script`
// ("" for the built-in session) at `size` with the INI files and dictionaries in
// `data`: its run, and its frames' files in order. The caller may remove `folder`.
export function runPreview(script, { size = "1280x720", data = process.env.DATA_DIR } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-preview-"));
  const [program, ...args] = JSON.parse(process.env.PREVIEW);
  const scriptArgs = [];
  if (script !== "") {
    fs.writeFileSync(path.join(folder, "script"), script);
    scriptArgs.push("--script", path.join(folder, "script"));
  }
  const run = spawnSync(program, [...args, data, path.join(folder, "out"), size, ...scriptArgs], { encoding: "latin1" });
  const frames = run.status !== 0 ? [] : fs.readdirSync(path.join(folder, "out")).filter((f) => f.startsWith("frame-")).sort()
    .map((f) => path.join(folder, "out", f));
  return { run, frames, folder };
}

// The preview's frames of `script` (as runPreview), which it must draw without an error.
export function previewFrames(script, options) {
  const { run, frames } = runPreview(script, options);
  assert.equal(run.status, 0, run.stderr);
  return frames;
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// An 8-bit RGBA PNG file, each pixel [r, g, b, a] from `colour(x, y)`.
export function pngFile(width, height, colour) {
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

// The pixels of a PNG file as the browser decodes it, RGBA with no colour
// conversion: { width, height, data } (base64 on the way back: far quicker than
// an array of numbers).
export async function pngPixels(context, file) {
  const page = await context.newPage();
  const pixels = await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                          { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, image.width, image.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: image.width, height: image.height, data: btoa(text) };
  }, fs.readFileSync(file).toString("base64"));
  await page.close();
  return { ...pixels, data: Buffer.from(pixels.data, "base64") };
}

// The memory the browser's processes hold, in bytes: the proportional set size
// (a shared page counted in part by each process that maps it) of every process
// started with the context's profile folder on its command line, and of their
// children, as Linux reports it.
export function browserMemory(context) {
  const folder = context.profileFolder ?? context.folder;
  const parents = new Map(), roots = new Set();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
      parents.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").includes(folder)) roots.add(pid);
    } catch {
      // Gone meanwhile.
    }
  }
  const inTree = (pid) => {
    for (let p = pid, depth = 0; p && p !== "0" && depth < 64; p = parents.get(p), ++depth) if (roots.has(p)) return true;
    return false;
  };
  let bytes = 0;
  for (const pid of parents.keys()) {
    if (!inTree(pid)) continue;
    try {
      const pss = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "latin1").match(/^Pss:\s+(\d+) kB/m);
      if (pss) bytes += Number(pss[1]) * 1024;
    } catch {
      // Gone meanwhile.
    }
  }
  return bytes;
}

// The browser's memory at rest: after `seconds` of no work, for a browser frees
// much of what a burst of edits left behind only some seconds later (garbage
// collection, the allocators' periodic return of free pages). The lowest of the
// last three samples, a second apart.
export async function memoryAtRest(context, seconds = 10) {
  const samples = [];
  for (let i = 0; i < seconds; ++i) {
    await new Promise((r) => setTimeout(r, 1000));
    samples.push(browserMemory(context));
  }
  return Math.min(...samples.slice(-3));
}

// The page's screen canvas, RGBA (base64 on the way: far quicker than an array
// of numbers): as drawn now, or with `drawNow`, drawn whole afresh first.
export async function screenPixels(page, { drawNow = false } = {}) {
  const b64 = await page.evaluate((drawNow) => {
    if (drawNow) Editor.drawNow();
    const c = document.getElementById("screen");
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  }, drawNow);
  return Buffer.from(b64, "base64");
}

// How two pictures of the same size differ: the largest channel difference, and
// how many channels differ by more than 1.
export function differences(a, b) {
  let worst = 0, count = 0;
  for (let i = 0; i < a.length; ++i) {
    const d = Math.abs(a[i] - b[i]);
    if (d > worst) worst = d;
    if (d > 1) ++count;
  }
  return { worst, count };
}
