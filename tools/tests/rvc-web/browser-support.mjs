// What rvc-web's browser tests share: their command line, the skip when
// chromium or playwright-core is not there, rvc-web started and waited for,
// and Debian's chromium started headless with a profile of its own.
// MIT licence, as the rest of rvc_core.

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// ctest's code for a skipped test.
export const skipped = 77;
export const chromiumPath = "/usr/bin/chromium";

// The programs and screenshot named on the command line (`simulator`, when
// the test wants rvc-sim too), and playwright's chromium; exits 2 on a wrong
// command line, 77 when a tool is missing.
export async function browserTestSetUp(scriptName, wantsSimulator = false) {
  const [program, screenshot, simulator] = process.argv.slice(2);
  if (!program || !screenshot || (wantsSimulator && !simulator)) {
    console.error(`usage: node ${scriptName} RVC_WEB SCREENSHOT.png${wantsSimulator ? " RVC_SIM" : ""}`);
    process.exit(2);
  }
  if (!existsSync(chromiumPath)) {
    console.log(`skipped: ${chromiumPath} is missing (Debian: chromium)`);
    process.exit(skipped);
  }
  try {
    const { chromium } = await import("playwright-core");
    return { chromium, program, screenshot, simulator };
  } catch {
    console.log("skipped: playwright-core is missing (npm ci in tools/tests/rvc-web)");
    process.exit(skipped);
  }
}

// Headless chromium on `profile`, with nothing of its own going to the network.
export function launchChromium(chromium, profile, viewport) {
  return chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    // The sandbox needs a user of its own: as root, chromium runs without it.
    chromiumSandbox: process.getuid?.() !== 0,
    viewport,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// rvc-web started with `args`, resolved with the process and the address it
// says it opened once it says so; rejected when it ends first (the error's
// `taken` tells that the port was in use) or says nothing within 10 s.
export function startRvcWeb(program, args) {
  // A state folder of its own, never the real home's, and no other test's.
  const stateHome = mkdtempSync(join(tmpdir(), "rvc-state-"));
  const child = spawn(program, args, {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, XDG_STATE_HOME: stateHome },
  });
  const removeState = () => rmSync(stateHome, { recursive: true, force: true });
  child.on("exit", removeState);
  process.on("exit", removeState);
  let output = "";
  let errors = "";
  child.stderr.on("data", (chunk) => {
    errors += chunk;
    process.stderr.write(chunk);
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("rvc-web did not start within 10 s")), 10000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const address = /rvc-web: open (http:\/\/\S+)/.exec(output);
      if (address) {
        clearTimeout(timer);
        resolve({ child, url: address[1] });
      }
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      const error = new Error(`rvc-web ended early (${code ?? signal}): ${output}${errors}`);
      error.taken = /cannot listen on/.test(errors);
      reject(error);
    });
  });
}

// rvc-web started again on the port of one that ended. Between the two,
// another program on this machine (a test run beside this one) may have
// been handed that port for a moment: while it holds it, rvc-web is tried
// again, for up to 10 s.
export async function restartRvcWeb(program, port, args) {
  const deadline = performance.now() + 10000;
  for (;;) {
    try {
      return await startRvcWeb(program, ["--listen", `127.0.0.1:${port}`, ...args]);
    } catch (error) {
      if (!error.taken || performance.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
}

// The renderer's cell side in the SVG's units, and its colours by glyph.
const svgCell = 24;
const svgKinds = {
  "#fafafa": ".", "#37474f": "#", "#8d6e63": "F", "#ffd54f": "*", "#81d4fa": "o", "#b0bec5": "?",
};

// A picture drawn by the room's SVG renderer read back: its rows of glyphs
// (as RoomPicture has them) and its dock, from the background and the runs
// each kind's path strokes.
export function svgCells(svg) {
  const group = /<g transform='scale\(24\)'[^>]*>\s*<rect width='(\d+)' height='(\d+)' fill='(#[0-9a-f]+)'\/>([\s\S]*?)<\/g>/
    .exec(svg);
  if (!group) throw new Error("no cells in the picture");
  const [width, height] = [Number(group[1]), Number(group[2])];
  const rows = Array.from({ length: height }, () => Array(width).fill(svgKinds[group[3]]));
  for (const [, stroke, runs] of group[4].matchAll(/<path stroke='(#[0-9a-f]+)' d='([^']*)'\/>/g)) {
    let x = 0;
    let y = 0;
    for (const [, move, a, b, length] of runs.matchAll(/([Mm])(-?\d+) (-?[\d.]+)h(\d+)/g)) {
      x = move === "M" ? Number(a) : x + Number(a);
      if (move === "M") y = Math.floor(Number(b));
      for (let cell = x; cell < x + Number(length); ++cell) rows[y][cell] = svgKinds[stroke];
      x += Number(length);
    }
  }
  const dock = /<rect x='(\d+)' y='(\d+)' width='20' height='20' fill='none'/.exec(svg);
  return {
    width, height, rows: rows.map((row) => row.join("")),
    dock: dock ? { x: (Number(dock[1]) - 2) / svgCell, y: (Number(dock[2]) - 2) / svgCell } : null,
  };
}

// Where the robot's own map, laid on the room with their docks on one
// another, says something the room does not: wall where the room has
// floor, floor where it has wall or furniture, or a known cell beyond the
// room. A few of them, described; none: it lies as the room does.
export function ownMapMismatches(room, own) {
  const mismatches = [];
  const blocked = (glyph) => glyph === "#" || glyph === "F";
  for (let y = 0; y < own.height; ++y) {
    for (let x = 0; x < own.width; ++x) {
      const glyph = own.rows[y][x];
      if (glyph === "?") continue;
      const roomRow = room.rows[y - own.dock.y + room.dock.y];
      const under = roomRow?.[x - own.dock.x + room.dock.x];
      if (under === undefined || blocked(glyph) !== blocked(under)) {
        mismatches.push(`own ${x},${y} '${glyph}' over the room's '${under ?? "nothing"}'`);
      }
    }
  }
  return mismatches.slice(0, 5);
}

// The data of the first event named `name` on a stream of the page's own.
export const eventData = (page, name) => page.evaluate((wanted) => new Promise((resolve) => {
  const events = new EventSource("events");
  events.addEventListener(wanted, (event) => {
    events.close();
    resolve(event.data);
  });
}), name);
