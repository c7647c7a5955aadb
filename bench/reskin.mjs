// Re-skinning in the layout editor page, in headless chromium (BROWSER=firefox:
// firefox-esr): from dropping a PNG onto a texture to the screen drawn again
// with it, at 1920x1080 in the "all at once" state, for a small texture (a
// wanted panel) and the largest (an about slide).
//   node bench/reskin.mjs "dist/Veldrane/Layout editor.html" [DROPS]
// Needs tests/browser's drivers (tools/browser-setup.sh) and Debian's browser.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { browserName, launchBrowser, pngFile } from "../tests/browser/browsers.mjs";
const page_ = path.resolve(process.argv[2] ?? "dist/Veldrane/Layout editor.html");
const drops = Number(process.argv[3] ?? 20);

// A noisy RGBA picture, so that neither compression nor the encoder has it easy.
function png(width, height, seed) {
  let s = seed;
  return pngFile(width, height, (x, y) => {
    s = (s * 1103515245 + 12345) >>> 0;
    return [(x + seed) & 255, y & 255, s >>> 24, 128 + ((s >>> 16) & 127)];
  });
}

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const context = await launchBrowser({ width: 2300, height: 1150 });
const page = await context.newPage();
await page.goto("file://" + page_);
await page.waitForSelector('body[data-studio="1"]');
await page.click("#startShipped");
await page.selectOption("#size", "1920x1080");
await page.selectOption("#hudPreset", "all");
console.log(`${browserName}, page ${page_}: ${fs.statSync(page_).size} bytes`);
for (const [dictionary, texture] of [["wanted.txd", "w3"], ["about.txd", "about1"]]) {
  await page.selectOption("#txdPick", { label: dictionary });
  const size = await page.$eval(`.texture[data-name="${texture}"] .name`, (n) => n.textContent.match(/(\d+) × (\d+)/).slice(1).map(Number));
  const times = [];
  for (let i = 0; i < drops; ++i) {
    const bytes = png(size[0], size[1], i + 1);
    await page.evaluate(async ({ texture, b64 }) => {
      delete document.body.dataset.reskinMs;
      const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], "bench.png", { type: "image/png" }));
      document.querySelector(`.texture[data-name="${texture}"]`)
        .dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, { texture, b64: bytes.toString("base64") });
    await page.waitForFunction(() => document.body.dataset.reskinMs);
    times.push(Number(await page.evaluate(() => document.body.dataset.reskinMs)));
  }
  const ms = (v) => v.toFixed(1) + " ms";
  console.log(`${dictionary} ${texture} (${size[0]}x${size[1]}), ${drops} drops: median ${ms(quantile(times, 0.5))}, ` +
              `95th percentile ${ms(quantile(times, 0.95))}, worst ${ms(Math.max(...times))}`);
}
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} processors`);
await context.close();
