// rvc-web's page with the map strategy, in Debian's chromium driven by
// playwright-core: the page names the cleaning mode in words, shows the
// robot's own map beside the room, each as large as the width allows on a
// desktop's screen and one above the other on a phone's, the own map with a
// legend of what it shows (unknown cells, no furniture or dust) and a caption
// that says its figure is of what it found so far; the own map grows while
// the robot cleans, and Return to base docks the robot at its start while it
// stays on; on a second and a third run the own map still lies as the room
// does, cell for cell. Saves a screenshot at each width (SCREENSHOT.png, and
// SCREENSHOT-phone.png).
//
//   node own-map-browser-test.mjs RVC_WEB SCREENSHOT.png
//
// Exits 77 (skipped) when chromium or playwright-core is not there.
// MIT licence, as the rest of rvc_core.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  browserTestSetUp, eventData, launchChromium, ownMapMismatches, startRvcWeb, svgCells,
} from "./browser-support.mjs";

const { chromium, program, screenshot } = await browserTestSetUp("own-map-browser-test.mjs");

// The own map as the program sends it to the page: the first "own-map"
// event of a stream of the page's own.
const ownMapText = (page) => eventData(page, "own-map");
const ownMapSource = () => document.getElementById("own-map").getAttribute("src");

const profile = mkdtempSync(join(tmpdir(), "rvc-web-chromium-"));
// rvc-web on a free port: it picks one and says which.
const { child, url } = await startRvcWeb(program, ["--listen", "127.0.0.1:0", "--strategy", "map"]);
let context;
let status = 1;
try {
  context = await launchChromium(chromium, profile, { width: 1280, height: 800 });
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));

  console.log("- the page names the strategy and shows the own map beside the room");
  await page.goto(url);
  await page.waitForFunction(() =>
    document.getElementById("strategy").textContent === "Plans with its own map",
  null, { timeout: 10000 });
  await page.waitForFunction(() => {
    const own = document.getElementById("own-map");
    return !document.getElementById("own-map-figure").hidden && own.complete &&
      own.naturalWidth > 0;
  }, null, { timeout: 10000 });
  const before = await ownMapText(page);
  const beside = await page.evaluate(() => {
    const room = document.getElementById("map").getBoundingClientRect();
    const own = document.getElementById("own-map").getBoundingClientRect();
    return own.left >= room.right && own.top < room.bottom;
  });
  if (!beside) throw new Error("the own map is not beside the room on a wide screen");
  // Both maps share the width left of the robot's state, not a corner of it.
  const mapsWidth = await page.evaluate(() =>
    document.getElementById("map").getBoundingClientRect().width +
    document.getElementById("own-map").getBoundingClientRect().width);
  if (mapsWidth < 800) throw new Error(`the maps take ${mapsWidth} px of 1280`);

  console.log("- Start: the own map grows while the robot cleans");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(() => parseInt(document.getElementById("cleaned").textContent) >= 3,
    null, { timeout: 20000 });
  await page.waitForFunction((old) => document.getElementById("own-map").getAttribute("src") !== old,
    await page.evaluate(ownMapSource), { timeout: 10000 });
  const during = await ownMapText(page);
  if (during === before) throw new Error("the own map did not grow");
  // Cells it knows nothing of yet, which the room's picture never has.
  if (!during.includes(">unknown</text>")) throw new Error("the own map's legend names no unknown cells");
  for (const never of ["furniture", "dust"]) {
    if (during.includes(`>${never}</text>`)) throw new Error(`the own map's legend names ${never}`);
  }
  await page.waitForFunction(() => /found so far: [0-9.]+ m² of floor, [0-9]+ % of it cleaned/
    .test(document.getElementById("own-map-caption").textContent), null, { timeout: 5000 });
  await page.screenshot({ path: screenshot, fullPage: true });

  console.log("- on a phone: the own map under the room, both as wide as the screen");
  await page.setViewportSize({ width: 390, height: 844 });
  const stacked = await page.evaluate(() => {
    const room = document.getElementById("map").getBoundingClientRect();
    const own = document.getElementById("own-map").getBoundingClientRect();
    return own.top >= room.bottom && room.width > 300 && own.width > 300 &&
      document.scrollingElement.scrollWidth <= window.innerWidth;
  });
  if (!stacked) throw new Error("on a phone the maps are not one above the other at its width");
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-phone.png"), fullPage: true });
  await page.setViewportSize({ width: 1280, height: 800 });

  console.log("- Return to base: docked at its start, still on");
  await page.getByRole("button", { name: "Return to base" }).click();
  await page.waitForFunction(() => document.getElementById("state").textContent === "docked" &&
    document.getElementById("power").textContent === "on", null, { timeout: 30000 });

  // Each run after the first starts from the map the robot has: drawn on
  // the page, it must lie as the room does, cell for cell, every time.
  for (const run of ["second", "third"]) {
    console.log(`- the ${run} run: the own map lies as the room does`);
    await page.getByRole("button", { name: "Start" }).click();
    await page.waitForFunction(() => document.getElementById("state").textContent === "cleaning",
      null, { timeout: 5000 });
    const shownBefore = await page.evaluate(ownMapSource);
    await page.waitForFunction((old) => document.getElementById("own-map").getAttribute("src") !== old,
      shownBefore, { timeout: 10000 });
    const room = svgCells(await page.evaluate(async () => (await fetch("api/map.svg")).text()));
    const own = svgCells(await ownMapText(page));
    if (!room.dock || !own.dock) throw new Error(`the ${run} run's maps do not both show the dock`);
    const wrong = ownMapMismatches(room, own);
    if (wrong.length > 0) throw new Error(`the ${run} run's own map is not the room's: ${wrong.join("; ")}`);
    await page.getByRole("button", { name: "Return to base" }).click();
    await page.waitForFunction(() => document.getElementById("state").textContent === "docked",
      null, { timeout: 30000 });
  }

  if (problems.length > 0) throw new Error(`the page failed: ${problems.join("; ")}`);
  console.log("own map in the browser: passed");
  status = 0;
} catch (error) {
  console.error(`own map in the browser: ${error.message}`);
} finally {
  await context?.close();
  child.kill("SIGTERM");
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
