// The layout editor page in headless chromium: time to the first drawn frame,
// and each frame's work while the radar map is dragged at 1920x1080.
//   node bench/layout_editor.mjs "dist/Veldrane/Layout editor.html" [RUNS]
// Needs tests/browser's driver (tools/browser-setup.sh) and Debian's chromium.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(new URL("../tests/browser/package.json", import.meta.url));
const { chromium } = require("playwright-core");
const page_ = path.resolve(process.argv[2] ?? "dist/Veldrane/Layout editor.html");
const runs = Number(process.argv[3] ?? 5);

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const firstFrames = [], dragFrames = [];
for (let run = 0; run < runs; ++run) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium", headless: true, viewport: { width: 2300, height: 1150 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const page = await context.newPage();
  await page.goto("file://" + page_);
  await page.waitForFunction(() => document.body.dataset.firstFrame);
  // From the start of navigation, as performance.now() counts.
  firstFrames.push(Number(await page.evaluate(() => document.body.dataset.firstFrame)));
  await page.selectOption("#size", "1920x1080");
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
  await context.close();
}
const ms = (v) => v.toFixed(1) + " ms";
console.log(`page ${page_}: ${fs.statSync(page_).size} bytes`);
console.log(`first drawn frame, ${runs} runs: median ${ms(quantile(firstFrames, 0.5))}, worst ${ms(Math.max(...firstFrames))}`);
console.log(`frame work while dragging at 1920x1080, ${dragFrames.length} frames: median ${ms(quantile(dragFrames, 0.5))}, ` +
            `95th percentile ${ms(quantile(dragFrames, 0.95))}`);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} processors`);
