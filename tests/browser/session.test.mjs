// A session played in the layout editor page, headless in Debian's chromium or
// (BROWSER=firefox) its firefox-esr: at every frame line of a script, the page
// played to that moment draws the preview's frame of the same script. Driven
// through the page's module, as its playback controls drive it. Run by CTest
// (label browser) with:
//   EDITOR_PAGE  the built "Layout editor.html"
//   DATA_DIR     dist/Veldrane (the shipped INI files and dictionaries)
//   PREVIEW      the preview's command line before its arguments (emulator, program, Veldrane.asi)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { closeBrowser, differences, launchBrowser, openPage, pngPixels, previewFrames, screenPixels } from "./browsers.mjs";

let context;

before(async () => {
  context = await launchBrowser({ width: 1640, height: 900 });
});

after(() => closeBrowser(context));

// Sets the session (the module's own error text, "" when read) and returns its frames' moments.
async function setSession(page, script) {
  return page.evaluate((script) => {
    const bytes = new TextEncoder().encode(script);
    const p = Module._malloc(bytes.length + 1);
    Module.stringToUTF8(script, p, bytes.length + 1);
    const error = UTF8ToString(Module._StudioSessionSet(p));
    Module._free(p);
    return { error, info: JSON.parse(UTF8ToString(Module._StudioSessionInfo())) };
  }, script);
}

// The screen at `ms` after the attach, RGBA, as the page draws it.
async function screenAt(page, ms) {
  await page.evaluate((ms) => Module._StudioPlayTo(ms), ms);
  return screenPixels(page, { drawNow: true });
}

// The built-in session; one beside the new widescreen fix with the phone (the
// watcher's first look comes after the first frame, its second 5 s later);
// one with the player hurt, money, weapons and wanted levels changing.
const SCRIPTS = [
  ["the built-in session", ""],
  ["the new widescreen fix and the phone",
   "armour 50\nhealth 70\nwidescreen new\nframe first, the ring not yet following\nwait 300\n" +
   "frame the watcher has looked\nkey phone on\nwait 100\nkey phone off\nwait 450\nframe phone rising\n" +
   "wait 1450\nframe phone up\nwait 3200\nframe the second look\nwait 1000\nframe phone falling\n" +
   "wait 3000\nframe phone gone\n"],
  ["hurt, money, weapons and the wanted level",
   "armour 80\nwait 5000\nframe the ring full\nhealth 40\narmour 10\nwait 300\nframe hurt: the ring flashes\n" +
   "money 2500\nwait 400\nframe money +2500\nweapon 24\nammo 7 21\nwait 300\nframe desert eagle, money still showing\n" +
   "wait 9000\nweapon 31\nammo 30 120\nwait 300\nframe m4\nwanted 4\nwait 300\nframe wanted 4\nwait 500\n" +
   "frame wanted 4 blinking\nhealth 8\nwait 1300\nframe health low\nmoney 2400\nwanted 0\nwait 7000\nframe all over\n"],
];

test("at every frame of a session the page draws the preview's frame at its moment", async () => {
  const page = await openPage(context);
  for (const [name, script] of SCRIPTS) {
    const frames = previewFrames(script);
    const { error, info } = await setSession(page, script);
    assert.equal(error, "", name);
    assert.equal(info.frames.length, frames.length, `${name}: the page and the preview count the frames alike`);
    const drawn = [];
    for (const [i, { label, atMs }] of info.frames.entries()) {
      const screen = await screenAt(page, atMs);
      const frame = await pngPixels(context, frames[i]);
      assert.equal(frame.width * frame.height * 4, screen.length, label);
      const { worst, count } = differences(screen, frame.data);
      assert.ok(worst <= 1, `${name}, "${label}" (${atMs} ms after the attach): a channel differs by ${worst} ` +
                            `(${count} channels by more than 1)`);
      drawn.push(screen);
    }
    // A session that moves: most of its frames differ from the one before.
    let moved = 0;
    for (let i = 1; i < drawn.length; ++i) moved += differences(drawn[i - 1], drawn[i]).count > 200;
    assert.ok(moved >= drawn.length / 2, `${name}: only ${moved} of ${drawn.length - 1} frames differ from the one before`);
  }
  await page.close();
});

test("a script with an error is named by its line, and the session before stays", async () => {
  const page = await openPage(context);
  assert.equal((await setSession(page, "wait 1000\nframe mine\n")).error, "");
  const { error, info } = await setSession(page, "wait 100\r\nweapon\r\n");
  assert.equal(error, "line 2: weapon needs a type");
  assert.deepEqual(info, { lengthMs: 2800, frames: [{ label: "mine", atMs: 2800 }] });
  await page.close();
});
