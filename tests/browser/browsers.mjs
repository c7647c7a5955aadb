// The browsers the page's tests and benchmarks drive, headless, each in a fresh
// profile: Debian's chromium through playwright-core, and Debian's firefox-esr
// through puppeteer-core (firefox.mjs). BROWSER=firefox picks Firefox.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const browserName = process.env.BROWSER === "firefox" ? "firefox" : "chromium";

// The flags keep chromium off the network: this machine has none, and without
// them chromium tries its own services many times at each start. Chromium will
// not start as root inside its sandbox; a player's browser keeps it.
async function launchChromium(viewport, options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport,
    args,
    ...options,
  });
}

// A context with newPage(): Playwright's own for chromium, and a page of the same
// face over puppeteer for Firefox. Downloads are always taken in Firefox.
export async function launchBrowser(viewport, options = {}) {
  if (browserName === "chromium") return launchChromium(viewport, options);
  const { launchFirefox } = await import("./firefox.mjs");
  return launchFirefox(viewport);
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
