// Debian's firefox-esr, headless, in a fresh profile, driven over WebDriver BiDi
// by puppeteer-core. The tests are written against Playwright's page; this gives
// a puppeteer page the part of that face they use, with the same meaning, so that
// the same test file runs in both browsers. Downloads go to a folder of the
// profile's own (the preferences below turn off every question), and each is moved
// out as it lands, so that the next keeps the page's own name.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// "Shift+ArrowUp" as the keys held and the key pressed.
async function pressCombo(keyboard, combo) {
  const keys = combo.split("+");
  const key = keys.pop();
  for (const held of keys) await keyboard.down(held);
  await keyboard.press(key);
  for (const held of keys.reverse()) await keyboard.up(held);
}

class FirefoxPage {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.mouse = page.mouse;
    this.keyboard = { press: (combo) => pressCombo(page.keyboard, combo) };
  }

  on(event, handler) {
    this.page.on(event, handler);
    return this;
  }

  goto(url) { return this.page.goto(url); }
  setContent(html) { return this.page.setContent(html); }
  close(options) { return this.page.close(options); }
  screenshot(options) { return this.page.screenshot(options); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  evaluateHandle(fn, arg) { return this.page.evaluateHandle(fn, arg); }
  addInitScript(fn, arg) { return this.page.evaluateOnNewDocument(fn, arg); }
  setViewportSize(size) { return this.page.setViewport(size); }
  waitForSelector(selector, options) { return this.page.waitForSelector(selector, options); }
  waitForTimeout(ms) { return sleep(ms); }
  waitForFunction(fn, arg, options = {}) { return this.page.waitForFunction(fn, options, arg); }
  click(selector) { return this.page.click(selector); }
  $eval(selector, fn, arg) { return this.page.$eval(selector, fn, arg); }
  $$eval(selector, fn, arg) { return this.page.$$eval(selector, fn, arg); }
  textContent(selector) { return this.page.$eval(selector, (e) => e.textContent); }
  inputValue(selector) { return this.page.$eval(selector, (e) => e.value); }
  getAttribute(selector, name) { return this.page.$eval(selector, (e, n) => e.getAttribute(n), name); }

  isVisible(selector) {
    return this.page.evaluate((s) => {
      const e = document.querySelector(s);
      if (!e) return false;
      const box = e.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== "hidden";
    }, selector);
  }

  locator(selector) {
    return {
      boundingBox: async () => (await this.page.$(selector)).boundingBox(),
      focus: () => this.page.focus(selector),
    };
  }

  async press(selector, combo) {
    await this.page.focus(selector);
    await this.keyboard.press(combo);
  }

  async check(selector) {
    if (!await this.page.$eval(selector, (e) => e.checked)) await this.page.click(selector);
  }

  // As Playwright fills: a colour, range or date is set with its events; anything
  // else is focused, its text selected, and the new text typed over it.
  async fill(selector, value) {
    const typed = await this.page.$eval(selector, (e, v) => {
      if (["color", "range", "date", "time", "datetime-local", "month", "week"].includes(e.type)) {
        e.focus();
        e.value = v;
        e.dispatchEvent(new Event("input", { bubbles: true, composed: true }));
        e.dispatchEvent(new Event("change", { bubbles: true }));
        return false;
      }
      e.focus();
      e.select();
      return true;
    }, String(value));
    if (!typed) return;
    if (value === "") await this.page.keyboard.press("Delete");
    else await this.page.keyboard.type(String(value));
  }

  // By value or by { label }, with the events a player's choice fires.
  async selectOption(selector, choice) {
    const found = await this.page.$eval(selector, (e, c) => {
      const option = [...e.options].find((o) => (typeof c === "string" ? o.value === c : o.label === c.label || o.text === c.label));
      if (!option) return false;
      e.value = option.value;
      e.dispatchEvent(new Event("input", { bubbles: true, composed: true }));
      e.dispatchEvent(new Event("change", { bubbles: true }));
      return true;
    }, choice);
    if (!found) throw new Error(`${selector} has no option ${JSON.stringify(choice)}`);
  }

  async dispatchEvent(selector, type, init = {}) {
    const element = await this.page.$(selector);
    const transfer = init.dataTransfer ?? null;
    await this.page.evaluate((e, t, dt) => {
      const options = { bubbles: true, cancelable: true, composed: true };
      e.dispatchEvent(dt ? new DragEvent(t, { ...options, dataTransfer: dt }) : new Event(t, options));
    }, element, type, transfer);
  }

  async setInputFiles(selector, file) {
    await (await this.page.$(selector)).uploadFile(this.context.fileOnDisk(file));
  }

  async waitForEvent(event) {
    if (event === "download") return this.context.nextDownload();
    if (event === "filechooser") {
      const chooser = await this.page.waitForFileChooser();
      return { setFiles: (file) => chooser.accept([this.context.fileOnDisk(file)]) };
    }
    throw new Error(`no such event here: ${event}`);
  }
}

class FirefoxContext {
  constructor(browser, folder, downloads, viewport) {
    this.browser = browser;
    this.folder = folder;
    this.downloads = downloads;
    this.viewport = viewport;
    this.timeout = 30000;
    this.requestHandlers = [];
    this.files = 0;
  }

  setDefaultTimeout(ms) { this.timeout = ms; }

  on(event, handler) {
    if (event !== "request") throw new Error(`no such event here: ${event}`);
    this.requestHandlers.push(handler);
  }

  async newPage() {
    const page = await this.browser.newPage();
    page.setDefaultTimeout(this.timeout);
    for (const handler of this.requestHandlers) page.on("request", handler);
    await page.setViewport(this.viewport);
    return new FirefoxPage(this, page);
  }

  // A { name, buffer } file, written where the browser can pick it up by its name.
  fileOnDisk({ name, buffer }) {
    const dir = path.join(this.folder, "files", String(++this.files));
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, name), buffer);
    return path.join(dir, name);
  }

  // The next file to land in the downloads folder, once whole (no part file beside
  // it, the same size twice running), moved out of it.
  async nextDownload() {
    const began = Date.now();
    let seen = null;
    for (;;) {
      const names = fs.readdirSync(this.downloads);
      const name = names.find((n) => !n.endsWith(".part"));
      // Firefox writes a download under a name of its own and renames it when
      // whole: a name gone between the listing and the look is not the download.
      const size = (n) => { try { return fs.statSync(path.join(this.downloads, n)).size; } catch { return null; } };
      const now = name && !names.some((n) => n.endsWith(".part")) && size(name) !== null ? name + ":" + size(name) : null;
      if (now && now === seen) {
        const kept = path.join(this.folder, "downloaded", String(++this.files));
        fs.mkdirSync(kept, { recursive: true });
        fs.renameSync(path.join(this.downloads, name), path.join(kept, name));
        return { path: async () => path.join(kept, name), suggestedFilename: () => name };
      }
      seen = now;
      if (Date.now() - began > this.timeout) throw new Error("no download within " + this.timeout + " ms");
      await sleep(25);
    }
  }

  async close() {
    await this.browser.close();
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

export async function launchFirefox(viewport) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "veldrane-firefox-"));
  const downloads = path.join(folder, "downloads");
  fs.mkdirSync(downloads);
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: "/usr/bin/firefox-esr",
    headless: true,
    userDataDir: path.join(folder, "profile"),
    extraPrefsFirefox: {
      "browser.download.folderList": 2,
      "browser.download.dir": downloads,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      "browser.download.alwaysOpenPanel": false,
    },
  });
  return new FirefoxContext(browser, folder, downloads, viewport);
}
