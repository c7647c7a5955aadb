// The live studio in the layout editor page, headless in chromium (BROWSER=firefox:
// firefox-esr), at 1920x1080 and 100 % zoom:
// - playing: each frame's work while the built-in session plays from its start to
//   its end, a frame of the page's clock after another (the clock stepped by
//   16.7 ms, the workers run to the new moment, the screen drawn as the page
//   draws it while playing);
// - a drag of the timeline: a 60 s session with changes throughout, shown at 50
//   moments in random order, each played to and drawn;
// - the first drawn frame, and the page's size.
//   node bench/studio_play.mjs "dist/Veldrane/Layout editor.html" [RUNS]
// Needs tests/browser's drivers (tools/browser-setup.sh) and Debian's browser.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { browserName, openTimed } from "../tests/browser/browsers.mjs";
const page_ = path.resolve(process.argv[2] ?? "dist/Veldrane/Layout editor.html");
const runs = Number(process.argv[3] ?? 5);

const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// 60 s of play with a change every second or so: hits and healing, money up and
// down, weapons taken, the wanted level rising and falling, the phone's key.
function longScript() {
  const lines = ["armour 50"];
  const weapons = [22, 31, 25, 8, 29, 0];
  for (let s = 0; s < 60; ++s) {
    switch (s % 6) {
      case 0: lines.push(`health ${100 - (s % 5) * 15}`); break;
      case 1: lines.push(`money ${1000 + s * 37}`); break;
      case 2: lines.push(`weapon ${weapons[(s / 6 | 0) % weapons.length]}`, "ammo 30 120"); break;
      case 3: lines.push(`wanted ${(s / 6 | 0) % 5}`); break;
      case 4: lines.push(`armour ${(s * 13) % 100}`); break;
      case 5: lines.push("key phone on", "wait 100", "key phone off"); break;
    }
    lines.push(s % 6 === 5 ? "wait 900" : "wait 1000");
  }
  lines.push("frame end");
  return lines.join("\n") + "\n";
}

// The same moments in every run and browser.
function moments(count, lengthMs) {
  let s = 12345;
  return Array.from({ length: count }, () => {
    s = (s * 1103515245 + 12345) >>> 0;
    return (s / 2 ** 32) * lengthMs;
  });
}

const firstFrames = [], playFrames = [], drags = [];
let api = "";
for (let run = 0; run < runs; ++run) {
  const { context, page, firstFrame } = await openTimed(page_, { width: 2300, height: 1150 });
  firstFrames.push(firstFrame);
  await page.click("#startShipped");
  await page.waitForSelector('body[data-studio="1"]');
  await page.selectOption("#size", "1920x1080");
  await page.selectOption("#zoom", "1");
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // A C string in the module's memory, for the calls below (the caller frees it).
  await page.evaluate(() => {
    window.benchCstr = (text) => {
      const u8 = new TextEncoder().encode(text + "\0"), p = Module._malloc(u8.length);
      HEAPU8.set(u8, p);
      return p;
    };
  });
  api = await page.evaluate(() => (typeof Module._StudioPlayTo === "function" ? "playback" : "timeline"));

  // Playing: one step of the clock and one drawing in each animation frame, as the
  // page's clock does it, timed inside the frame. Without the playback calls (the
  // page before them) only the drawing is timed.
  playFrames.push(...await page.evaluate(() => new Promise((done) => {
    const times = [];
    let now = 0, lengthMs = 50000;
    if (typeof Module._StudioPlayTo === "function") {
      Module._StudioSessionSet(benchCstr(""));
      lengthMs = JSON.parse(UTF8ToString(Module._StudioSessionInfo())).lengthMs;
      Module._StudioPlayTo(0);
      Editor.drawNow();
    }
    const frame = () => {
      const began = performance.now();
      now += 16.7;
      if (typeof Module._StudioPlayTo === "function") Module._StudioPlayTo(now);
      const played = performance.now();
      Editor.drawNow();
      const drawn = performance.now();
      times.push([drawn - began, played - began, drawn - played]);
      if (now < lengthMs) requestAnimationFrame(frame);
      else done(times);
    };
    requestAnimationFrame(frame);
  })));

  // The timeline dragged: 50 moments of a 60 s session, each played to from
  // wherever the session was, and drawn.
  drags.push(...await page.evaluate(({ script, at }) => {
    const times = [];
    if (typeof Module._StudioPlayTo === "function") {
      const p = benchCstr(script), why = UTF8ToString(Module._StudioSessionSet(p));
      Module._free(p);
      if (why) throw new Error("the 60 s script: " + why);
      for (const ms of at) {
        const began = performance.now();
        Module._StudioPlayTo(ms);
        Editor.drawNow();
        times.push(performance.now() - began);
      }
      return times;
    }
    // Before the playback calls: the same changes through the timeline's own
    // calls, each moment played from the attach.
    Module._StudioTimelineClear();
    let t = 1800;
    for (const line of script.trim().split("\n")) {
      const [cmd, ...args] = line.split(" ");
      if (cmd === "wait") { t += Number(args[0]); continue; }
      if (cmd === "frame") continue;
      const name = cmd === "key" ? "key phone" : cmd;
      const nums = cmd === "key" ? [args[1] === "on" ? 1 : 0, 0] : args.map(Number).concat([0, 0]);
      const p = benchCstr(name);
      Module._StudioTimelineAdd(t, p, nums[0], nums[1]);
      Module._free(p);
    }
    for (const ms of at) {
      const began = performance.now();
      Module._StudioTimelineShow(1800 + ms);
      Editor.drawNow();
      times.push(performance.now() - began);
    }
    return times;
  }, { script: longScript(), at: moments(50, 60000) }));
  await context.close();
}
const ms = (v) => v.toFixed(2) + " ms";
console.log(`${browserName}, page ${page_}: ${fs.statSync(page_).size} bytes; ${api === "playback" ?
  "StudioPlayTo" : "no playback calls: the drawing alone, and StudioTimelineShow"}`);
console.log(`first drawn frame, ${runs} runs: median ${ms(quantile(firstFrames, 0.5))}, worst ${ms(Math.max(...firstFrames))}`);
for (const [i, what] of [[0, "frame work"], [1, "  of it the clock step and the workers"], [2, "  of it the drawing"]]) {
  const xs = playFrames.map((f) => f[i]);
  console.log(`${what} while playing at 1920x1080, ${xs.length} frames: median ${ms(quantile(xs, 0.5))}, ` +
              `95th percentile ${ms(quantile(xs, 0.95))}, worst ${ms(Math.max(...xs))}`);
}
console.log(`timeline dragged to a moment of a 60 s session, ${drags.length} moments: median ${ms(quantile(drags, 0.5))}, ` +
            `worst ${ms(Math.max(...drags))}`);
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} processors`);
