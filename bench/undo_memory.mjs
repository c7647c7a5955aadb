// Undo's memory in the layout editor page, headless in chromium (BROWSER=firefox:
// firefox-esr): the browser's memory with a 1 MB layout open (the shipped one and
// 74,058 keys no one reads), at rest, then after NUDGES arrow-key nudges of the
// radar map, each its own step of undo, at rest again.
//   node bench/undo_memory.mjs "dist/Veldrane/Layout editor.html" [NUDGES]
// Needs tests/browser's drivers (tools/browser-setup.sh) and Debian's browser.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { browserMemory, browserName, launchBrowser, memoryAtRest } from "../tests/browser/browsers.mjs";
const page_ = path.resolve(process.argv[2] ?? "dist/Veldrane/Layout editor.html");
const nudges = Number(process.argv[3] ?? 5000);

// The shipped layout with CRLF line ends, then junk keys padded out to 1 MB.
const shipped = fs.readFileSync(new URL("../data/Radar.ini", import.meta.url), "latin1").replace(/\r?\n/g, "\r\n");
const junk = Array.from({ length: 74058 }, (_, i) => "J" + String(i).padStart(5, "0") + "=");
const pad = (1 << 20) - shipped.length - junk.reduce((n, l) => n + l.length + 2, 0);
const large = Buffer.from(shipped + junk.map((l, i) => l + "v".repeat(Math.floor(pad / junk.length) + (i < pad % junk.length ? 1 : 0)))
  .join("\r\n") + "\r\n", "latin1");

const MB = (b) => (b / (1 << 20)).toFixed(1) + " MB";
const context = await launchBrowser({ width: 2300, height: 1150 });
context.setDefaultTimeout(300000);
const page = await context.newPage();
await page.goto("file://" + page_);
await page.waitForSelector('body[data-ready="1"]');
await page.click("#startShipped");
await page.setInputFiles("#open", { name: "Large.ini", mimeType: "text/plain", buffer: large });
await page.waitForFunction(() => document.getElementById("fileName").textContent.startsWith("Layout: Large.ini"));
await page.selectOption("#elements", { label: "Radar map" });
const rest = await memoryAtRest(context);
const heapBefore = await page.evaluate(() => HEAPU8.length);
// As a held arrow key's repeats reach the page: each a task of its own, back to back.
const began = Date.now();
let peak = 0;
for (let done = 0; done < nudges; done += 250) {
  await page.evaluate(async (n) => {
    for (let i = 0; i < n; ++i) {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
      await new Promise((r) => setTimeout(r, 0));
    }
  }, Math.min(250, nudges - done));
  peak = Math.max(peak, browserMemory(context));
}
const seconds = (Date.now() - began) / 1000;
const x = await page.inputValue("#value0");
if (x !== String(40 + nudges)) throw new Error(`the map's X is ${x}, not ${40 + nudges}`);
const after = await memoryAtRest(context);
const held = await page.evaluate(() => ({ bytes: History.held(), steps: History.steps(), heap: HEAPU8.length }));
console.log(`${browserName}, page ${page_}: ${fs.statSync(page_).size} bytes; layout ${large.length} bytes`);
console.log(`${nudges} nudges in ${seconds.toFixed(0)} s; the browser's processes (proportional set size): at rest before ${MB(rest)}, ` +
            `after ${MB(after)}: ${MB(after - rest)} over the page at rest (highest while nudging ${MB(peak - rest)} over it)`);
console.log(`undo holds ${held.steps} steps in ${MB(held.bytes)} (at most ${MB(64 << 20)}); the page's WebAssembly memory ` +
            `${MB(heapBefore)} before, ${MB(held.heap)} after`);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} processors`);
await context.close();
