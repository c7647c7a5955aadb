// The layout editor page in headless chromium (BROWSER=firefox: firefox-esr):
// time to the first drawn frame, each frame's work while the radar map is
// dragged at 1920x1080, and an arrow key's nudge with a 1 MB layout (the
// shipped one and 74,058 keys no one reads).
//   node bench/layout_editor.mjs "dist/Veldrane/Layout editor.html" [RUNS]
// Needs tests/browser's drivers (tools/browser-setup.sh) and Debian's browser.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { browserName, openTimed } from "../tests/browser/browsers.mjs";
const page_ = path.resolve(process.argv[2] ?? "dist/Veldrane/Layout editor.html");
const runs = Number(process.argv[3] ?? 5);

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const firstFrames = [], dragFrames = [], nudges = [], pageNudges = [], statePlays = [];
// The shipped layout with CRLF line ends, then junk keys padded out to 1 MB.
const shipped = fs.readFileSync(new URL("../data/Radar.ini", import.meta.url), "latin1").replace(/\r?\n/g, "\r\n");
const junk = Array.from({ length: 74058 }, (_, i) => "J" + String(i).padStart(5, "0") + "=");
const pad = (1 << 20) - shipped.length - junk.reduce((n, l) => n + l.length + 2, 0);
const large = Buffer.from(shipped + junk.map((l, i) => l + "v".repeat(Math.floor(pad / junk.length) + (i < pad % junk.length ? 1 : 0)))
  .join("\r\n") + "\r\n", "latin1");
for (let run = 0; run < runs; ++run) {
  const { context, page, firstFrame } = await openTimed(page_, { width: 2300, height: 1150 });
  firstFrames.push(firstFrame);
  await page.click("#startShipped");
  // A HUD state is a session played from the attach by the plug-in's workers:
  // "all at once" plays 8.7 s of it, the others 60 s.
  statePlays.push(...await page.evaluate(() => {
    const times = [];
    for (const name of ["all", "quiet", "phone", "weaponWanted"]) {
      const began = performance.now();
      Studio.preset(name);
      times.push(performance.now() - began);
    }
    return times;
  }));
  await page.selectOption("#size", "1920x1080");
  // At full size, so that the pointer's moves land where the radar is drawn.
  await page.selectOption("#zoom", "1");
  const box = await page.locator("#overlay").boundingBox();
  const x = box.x + 87 * 1920 / 640, y = box.y + 1080 - 66 * 1080 / 448;
  // The new screen size's first, whole frame is not a drag frame.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => { Editor.frameTimes.length = 0; });
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 200; ++i) {
    await page.mouse.move(x + i * 3, y - i);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  await page.mouse.up();
  dragFrames.push(...await page.evaluate(() => Editor.frameTimes.slice()));
  // Key down to the panel showing the new value, five nudges.
  await page.setInputFiles("#open", { name: "Large.ini", mimeType: "text/plain", buffer: large });
  await page.waitForFunction(() => document.getElementById("fileName").textContent.startsWith("Layout: Large.ini"), null, { timeout: 120000 });
  await page.selectOption("#elements", { label: "Radar map" });
  await page.locator("#overlay").focus();
  // In the page: from the key's event to the frame drawn after the page's own
  // handler (a listener added at the document runs before the page's, at the
  // window; one added to the window then runs after it, and its frame callback
  // after the page's drawing).
  await page.evaluate(() => {
    window.benchNudges = [];
    document.addEventListener("keydown", () => {
      const began = performance.now();
      window.addEventListener("keydown", function handled() {
        window.removeEventListener("keydown", handled);
        requestAnimationFrame(() => window.benchNudges.push(performance.now() - began));
      });
    }, true);
  });
  for (let i = 1; i <= 5; ++i) {
    const began = performance.now();
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction((x) => document.getElementById("value0").value === x, String(40 + i), { timeout: 120000 });
    nudges.push(performance.now() - began);
  }
  await page.waitForFunction(() => window.benchNudges.length === 5);
  pageNudges.push(...await page.evaluate(() => window.benchNudges));
  await context.close();
}
const ms = (v) => v.toFixed(1) + " ms";
console.log(`${browserName}, page ${page_}: ${fs.statSync(page_).size} bytes`);
console.log(`first drawn frame, ${runs} runs: median ${ms(quantile(firstFrames, 0.5))}, worst ${ms(Math.max(...firstFrames))}`);
console.log(`frame work while dragging at 1920x1080, ${dragFrames.length} frames: median ${ms(quantile(dragFrames, 0.5))}, ` +
            `95th percentile ${ms(quantile(dragFrames, 0.95))}`);
console.log(`arrow-key nudge with a ${large.length}-byte layout, ${nudges.length} nudges: in the page, key to drawn frame, ` +
            `median ${ms(quantile(pageNudges, 0.5))}, worst ${ms(Math.max(...pageNudges))}; through the driver, key press ` +
            `to the new value read back, median ${ms(quantile(nudges, 0.5))}, worst ${ms(Math.max(...nudges))}`);
console.log(`a HUD state played and drawn, ${statePlays.length} states: median ${ms(quantile(statePlays, 0.5))}, ` +
            `worst ${ms(Math.max(...statePlays))}`);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} processors`);
