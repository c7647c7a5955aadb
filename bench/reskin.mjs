// Re-skinning in the layout editor page, in headless chromium (BROWSER=firefox:
// firefox-esr): from dropping a PNG onto a texture to the screen drawn again
// with it, at 1920x1080 in the "all at once" state, for a small texture (a
// wanted panel) and the largest (an about slide).
//   node bench/reskin.mjs "dist/Veldrane/Layout editor.html" [DROPS]
// Needs tests/browser's drivers (tools/browser-setup.sh) and Debian's browser.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { browserName, launchBrowser } from "../tests/browser/browsers.mjs";
const page_ = path.resolve(process.argv[2] ?? "dist/Veldrane/Layout editor.html");
const drops = Number(process.argv[3] ?? 20);

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}
// A noisy RGBA picture, so that neither compression nor the encoder has it easy.
function png(width, height, seed) {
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
  let s = seed;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      s = (s * 1103515245 + 12345) >>> 0;
      rows.set([(x + seed) & 255, y & 255, s >>> 24, 128 + ((s >>> 16) & 127)], y * (width * 4 + 1) + 1 + x * 4);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
                        chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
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
