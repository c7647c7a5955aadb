// The live studio's playback in the layout editor page, headless in Debian's
// chromium or (BROWSER=firefox) its firefox-esr: play, pause and the speeds on
// the page's clock, the timeline, scripts typed or opened (their errors in the
// preview's words), the one-click events and their undo, and a recorded clip.
// Run by CTest (label browser) with:
//   EDITOR_PAGE     the built "Layout editor.html"
//   DATA_DIR        dist/Veldrane (the shipped INI files and dictionaries)
//   PREVIEW         the preview's command line before its arguments (emulator, program, Veldrane.asi)
//   SCREENSHOT_DIR  where the pictures and the clip go (dist/preview)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeBrowser, differences, launchBrowser, openPage, runPreview, screenPixels } from "./browsers.mjs";

const env = process.env;
let context;

before(async () => {
  context = await launchBrowser({ width: 1640, height: 900 }, { acceptDownloads: true });
  context.setDefaultTimeout(60000);
});

after(() => closeBrowser(context));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const now = (page) => page.evaluate(() => Playback.now());
const session = (page) => page.evaluate(() => Playback.session());
// Goes to a moment (the timing is not what is tested there) and waits for it to be drawn.
async function goTo(page, ms) {
  await page.evaluate((to) => Playback.seek(to), ms);
  await page.waitForFunction((to) => Math.abs(Playback.now() - to) < 0.5, ms);
}
async function useScript(page, text) {
  await page.fill("#playScript", text);
  await page.click("#playScriptUse");
}
const scriptBox = (page) => page.inputValue("#playScript");
const playMessage = (page) => page.$eval("#playMessage", (m) => ({ text: m.textContent, bad: m.className === "bad" }));

// What the preview says of `script`, on its error output.
function previewSays(script) {
  const { run, folder } = runPreview(script);
  fs.rmSync(folder, { recursive: true, force: true });
  return run;
}

// The centre of the timeline's track at a moment, in the window's pixels.
async function timelinePoint(page, ms) {
  return page.evaluate((at) => {
    const r = document.getElementById("playTrack").getBoundingClientRect();
    return { x: r.left + r.width * at / Playback.session().lengthMs, y: r.top + r.height / 2 };
  }, ms);
}

test("Play and Pause move the session's time by the real time times the speed, and it stops at its end", async () => {
  const page = await openPage(context);
  const { lengthMs } = await session(page);
  assert.ok(lengthMs > 30000, `the built-in session is ${lengthMs} ms long`);
  assert.match(await page.textContent("#playTime"), new RegExp(`^0\\.0 s / ${(lengthMs / 1000).toFixed(1)} s`));
  for (const [value, speed, wall] of [["1", 1, 1500], ["0.25", 0.25, 2000]]) {
    await page.check(`input[name=playSpeed][value="${value}"]`);
    await goTo(page, 5000);
    const began = await page.evaluate(() => { document.getElementById("playToggle").click(); return performance.now(); });
    await sleep(wall);
    const [ended, at] = await page.evaluate(() => {
      document.getElementById("playToggle").click();
      return [performance.now(), Playback.now()];
    });
    // The moment comes from the animation frames: the last one before the pause
    // counts, up to a frame or two (slow, headless) before it.
    const moved = at - 5000, real = ended - began;
    assert.ok(moved <= real * speed + 1 && moved >= (real - 150) * speed,
              `× ${value}: ${moved.toFixed(0)} ms of the session in ${real.toFixed(0)} ms, not ${(real * speed).toFixed(0)}`);
    assert.equal(await page.textContent("#playToggle"), "Play");
    assert.ok((await page.textContent("#playTime")).startsWith(((at) / 1000).toFixed(1) + " s / "), "the time shown");
    // Paused, nothing moves.
    const still = await screenPixels(page);
    await sleep(400);
    assert.equal(await now(page), at, `× ${value}: the time moved while paused`);
    assert.equal(differences(await screenPixels(page), still).count, 0, `× ${value}: the picture moved while paused`);
  }
  // At the end it stops, there.
  await page.check('input[name=playSpeed][value="1"]');
  await goTo(page, lengthMs - 300);
  await page.click("#playToggle");
  await page.waitForFunction(() => !Playback.playing(), null, { timeout: 5000 });
  assert.equal(await now(page), lengthMs);
  assert.equal(await page.textContent("#playToggle"), "Play");
  await page.close();
});

test("a drag of the timeline back to a moment shows the picture of its first visit, and a click by a frame's mark goes to the frame", async () => {
  const page = await openPage(context);
  const { frames } = await session(page);
  const marks = await page.$$eval("#playMarks .mark", (ms) => ms.map((m) => m.title));
  assert.equal(marks.length, frames.length, "a mark for each frame line");
  const first = frames.find((f) => f.label === "hit"), later = frames.find((f) => f.label === "phone up");
  assert.ok(first && later, frames.map((f) => f.label).join(", "));
  // The first visit: on from a second before, a tenth of a second a key.
  await goTo(page, first.atMs - 1000);
  for (let i = 0; i < 10; ++i) await page.press("#timeline", "ArrowRight");
  await page.waitForFunction((to) => Playback.now() === to, first.atMs);
  assert.match(await page.textContent("#playTime"), / · hit$/);
  const firstVisit = await screenPixels(page);
  // A drag on to the later frame's mark, and back to the first's: played again from the attach.
  const a = await timelinePoint(page, first.atMs), b = await timelinePoint(page, later.atMs);
  for (const [from, to, frame] of [[a, b, later], [b, a, first]]) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, from.y, { steps: 5 });
    await page.mouse.move(to.x + 1, to.y, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction((at) => Playback.now() === at, frame.atMs);
  }
  const { worst, count } = differences(await screenPixels(page), firstVisit);
  assert.equal(worst, 0, `back at "hit", the picture is not the first visit's (${count} channels differ by more than 1)`);
  // A click beside a mark goes to its frame.
  await page.mouse.click(b.x - 3, b.y);
  await page.waitForFunction((to) => Playback.now() === to, later.atMs);
  assert.match(await page.textContent("#playTime"), / · phone up$/);
  assert.ok(differences(await screenPixels(page), firstVisit).count > 200, "the later frame looks like the first");
  await page.close();
});

// A session of our own: a wanted level, a weapon long put away, no money change.
const BASE = "wanted 2\nweapon 31\nammo 30 120\nwait 8000\nframe quiet\nwait 6000\nframe end\n";

test("a script typed or opened plays, and a wrong one is refused by its line as the preview words it, the session before playing on", async () => {
  const page = await openPage(context);
  await useScript(page, BASE);
  let shown = await session(page);
  assert.deepEqual(shown.frames.map((f) => f.label), ["quiet", "end"]);
  assert.equal(shown.frames[1].atMs - shown.frames[0].atMs, 6000);
  assert.ok(shown.lengthMs >= shown.frames[1].atMs);
  assert.equal(await page.$$eval("#playMarks .mark", (ms) => ms.length), 2);
  await goTo(page, shown.frames[0].atMs);
  const before = await screenPixels(page);
  for (const [name, script, line] of [
    ["an unknown command", "wait 100\nfrobnicate 3\nframe x\n", 2],
    ["a wait in words", "wait 100\nframe x\nwait ten\n", 3],
    ["money as a change", "money +50\nframe x\n", 1],
    ["a key neither on nor off", "# the phone\n\nkey phone maybe\nframe x\n", 3],
  ]) {
    const run = previewSays(script);
    assert.equal(run.status, 1, `${name}: the preview took it`);
    const words = run.stderr.match(/(line \d+: .*)$/m);
    assert.ok(words, `${name}: the preview said ${run.stderr}`);
    assert.ok(words[1].startsWith(`line ${line}: `), words[1]);
    await useScript(page, script);
    const said = await playMessage(page);
    assert.ok(said.bad, name);
    assert.ok(said.text.includes(words[1]), `${name}: the page said "${said.text}", the preview "${words[1]}"`);
    assert.deepEqual(await session(page), shown, `${name}: the session changed`);
    assert.equal(differences(await screenPixels(page), before).count, 0, `${name}: the picture changed`);
  }
  // Ctrl+Z in the box takes back typing, not the step that played the script.
  await useScript(page, "wait 1000\nframe typed\n");
  await page.click("#playScript");
  await page.keyboard.press("End");
  await page.keyboard.press("x");
  await page.keyboard.press("Control+z");
  assert.deepEqual((await session(page)).frames.map((f) => f.label), ["typed"], "Ctrl+Z in the box undid the script played");
  // Opened from a file: that file's session.
  const opened = "wait 2000\nframe opened\nwait 500\n";
  await page.setInputFiles("#playScriptOpen", { name: "mine.txt", mimeType: "text/plain", buffer: Buffer.from(opened) });
  await page.waitForFunction(() => Playback.session().frames.some((f) => f.label === "opened"));
  assert.equal(await scriptBox(page), opened);
  assert.equal((await playMessage(page)).bad, false);
  // And the built-in session again.
  await page.click("#playBuiltIn");
  shown = await session(page);
  assert.ok(shown.frames.some((f) => f.label === "phone up"), "the built-in session");
  await page.close();
});

const EVENTS = [
  // button, a line it puts in (once more than the script had it)
  ["#playHurt", /^health 75$/],
  ["#playWeapon", /^weapon \d+/],
  ["#playWantedUp", /^wanted 3$/],
  ["#playWantedDown", /^wanted 1$/],
  ["#playMoney", /^money 250$/],
  ["#playPhone", /^key phone on$/],
];

test("each one-click event goes into the script at the moment shown and changes what plays; Undo takes it back", async () => {
  const page = await openPage(context);
  await useScript(page, BASE);
  const { frames } = await session(page);
  const at = frames[0].atMs, later = [at + 300, at + 1300];
  const quiet = [];
  for (const ms of later) { await goTo(page, ms); quiet.push(await screenPixels(page)); }
  for (const [button, line] of EVENTS) {
    await goTo(page, at);
    await page.click(button);
    const edited = await scriptBox(page);
    assert.notEqual(edited, BASE, `${button}: the script did not change`);
    const lines = (text) => text.split("\n").filter((l) => line.test(l)).length;
    assert.equal(lines(edited), lines(BASE) + 1, `${button}: the script is\n${edited}`);
    assert.equal((await session(page)).frames[0].atMs, at, `${button}: the frames moved`);
    let changed = 0;
    for (const [i, ms] of later.entries()) {
      await goTo(page, ms);
      changed = Math.max(changed, differences(await screenPixels(page), quiet[i]).count);
    }
    assert.ok(changed > 200, `${button}: the picture after it is the one without it`);
    await page.click("#undo");
    assert.equal(await scriptBox(page), BASE, `${button}: Undo did not take it back`);
    for (const [i, ms] of later.entries()) {
      await goTo(page, ms);
      assert.equal(differences(await screenPixels(page), quiet[i]).count, 0, `${button}: after Undo, ${ms} ms is not as before`);
    }
    if (button === "#playPhone") {
      // Redo puts it in again, and the script saved plays in the preview.
      await page.click("#redo");
      assert.equal(await scriptBox(page), edited);
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#playScriptSave")]);
      const saved = fs.readFileSync(await download.path(), "latin1");
      assert.equal(saved, edited);
      const run = previewSays(saved);
      assert.equal(run.status, 0, run.stderr);
    }
  }
  // While it plays: put in at the moment reached, and it plays on.
  await goTo(page, at);
  await page.click("#playToggle");
  await sleep(300);
  await page.click("#playHurt");
  assert.equal(await page.evaluate(() => Playback.playing()), true, "an event stopped the playing");
  assert.match(await scriptBox(page), /^health 75$/m);
  await page.click("#playToggle");
  // An event in the built-in session keeps its start at the attach (its first
  // command, `start attach`): every frame stays where it was, the moment shown too.
  await page.click("#playBuiltIn");
  const builtIn = await session(page);
  const cut = builtIn.frames.find((f) => f.label === "money -50");
  await goTo(page, cut.atMs);
  await page.click("#playMoney");
  const edited = await session(page);
  assert.deepEqual(edited.frames, builtIn.frames, "an event moved the built-in session's frames");
  assert.equal(await now(page), cut.atMs, "the moment shown moved");
  assert.match(await scriptBox(page), /^start attach$/m);
  assert.match(await page.textContent("#playTime"), / · money -50$/);
  assert.match(await scriptBox(page), /^money 1450$/m, "not 250 more than the 1200 the player had");
  await page.close();
});

// The clip's first four bytes: the EBML header a WebM file starts with.
const WEBM = Buffer.from([0x1a, 0x45, 0xdf, 0xa3]);

test("Record saves a WebM clip of what plays, which the browser plays back at the screen's size", async () => {
  const page = await openPage(context);
  const { frames } = await session(page);
  await goTo(page, frames.find((f) => f.label === "ring shows health and armour").atMs);
  await page.click("#playRecord");
  assert.equal(await page.evaluate(() => Playback.playing()), true, "recording plays");
  await sleep(4500);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#playRecord")]);
  const clip = fs.readFileSync(await download.path());
  assert.equal(download.suggestedFilename(), "Veldrane HUD.webm");
  assert.ok(clip.length > 10000 && clip.subarray(0, 4).equals(WEBM), `a clip of ${clip.length} bytes, not WebM`);
  assert.match((await playMessage(page)).text, /Veldrane HUD\.webm/);
  // Played back in a page of its own: the editor's allows no media.
  const player = await context.newPage();
  const played = await player.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const video = document.createElement("video");
    video.src = URL.createObjectURL(new Blob([bytes], { type: "video/webm" }));
    return new Promise((resolve) => {
      video.onloadedmetadata = () => resolve([video.videoWidth, video.videoHeight]);
      video.onerror = () => resolve(String(video.error && video.error.message));
    });
  }, clip.toString("base64"));
  await player.close();
  assert.deepEqual(played, [1280, 720], "the clip does not play back at the screen's size");
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  fs.writeFileSync(path.join(env.SCREENSHOT_DIR, "hud-session.webm"), clip);
  await page.close();
});

test("a HUD state picked stops the session, and the session's choice shows its moment again", async () => {
  const page = await openPage(context);
  const { frames } = await session(page);
  const phoneUp = frames.find((f) => f.label === "phone up").atMs;
  await goTo(page, phoneUp);
  const sessionPicture = await screenPixels(page);
  assert.equal(await page.inputValue("#hudPreset"), "session");
  await page.click("#playToggle");
  await page.selectOption("#hudPreset", "weaponWanted");
  assert.equal(await page.evaluate(() => Playback.playing()), false, "still playing");
  const at = await now(page);
  await sleep(300);
  assert.equal(await now(page), at);
  const statePicture = await screenPixels(page);
  assert.ok(differences(statePicture, sessionPicture).count > 200, "the state is not drawn");
  await page.selectOption("#hudPreset", "session");
  await goTo(page, phoneUp);
  assert.equal(differences(await screenPixels(page), sessionPicture).count, 0, "the session's moment is not as before");
  // "As set below": the controls' state, which is still the one picked before.
  await page.selectOption("#hudPreset", "own");
  assert.equal(differences(await screenPixels(page), statePicture).count, 0, "the controls' state is not shown");
  await page.close();
});

test("at 1366 x 768 the playback controls are in view beside the radar's, and the timeline with the widescreen fix", async () => {
  const page = await openPage(context, { viewport: { width: 1366, height: 768 }, size: "1366x768" });
  await page.selectOption("#zoom", "fit");
  const outside = await page.evaluate(() => {
    const out = [];
    for (const id of ["playToggle", "timeline", "playTime", "playRecord", "playHurt", "playPhone", "playScript", "playScriptUse",
                      "moveX", "scale", "elements", "hudPreset", "txdPick", "warnings", "overlay"]) {
      const r = document.getElementById(id).getBoundingClientRect();
      if (!(r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth)) out.push(id);
    }
    if (document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth) out.push("the page scrolls");
    return out;
  });
  assert.deepEqual(outside, [], "out of view at 1366 x 768");
  await page.close();
  // The timeline with each version of the fix, at the full HD most players have.
  const shots = await openPage(context, { viewport: { width: 1600, height: 900 }, size: "1920x1080" });
  await shots.selectOption("#zoom", "fit");
  const { frames } = await session(shots);
  fs.mkdirSync(env.SCREENSHOT_DIR, { recursive: true });
  for (const [fix, name] of [["1", "old"], ["2", "new"]]) {
    await shots.selectOption("#screenFix", fix);
    await goTo(shots, frames.find((f) => f.label === "full HUD").atMs);
    await shots.screenshot({ path: path.join(env.SCREENSHOT_DIR, `timeline-widescreen-${name}.png`) });
  }
  await shots.close();
});
