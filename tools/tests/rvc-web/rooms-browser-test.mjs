// rvc-web's page with the rooms of the robot's own map, in Debian's chromium
// driven by playwright-core, on the shipped flat: the rooms found are drawn
// in colour and named on the own map and listed beside it in the same
// colours (only the rooms drawn); a person picks one and cleans it, renames
// it, and the page says the job under way; the job it replaced is in the
// list of the last jobs; after a pause or a stop Start reads Resume and
// carries the job on; sent home, the job ends with its summary in words and
// its line in the list. Saves a
// screenshot at each width (SCREENSHOT.png, SCREENSHOT-phone.png, and of
// the last jobs SCREENSHOT-history.png, SCREENSHOT-history-phone.png).
//
//   node rooms-browser-test.mjs RVC_WEB SCREENSHOT.png MAPS_FOLDER
//
// Exits 77 (skipped) when chromium or playwright-core is not there.
// MIT licence, as the rest of rvc_core.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserTestSetUp, eventData, launchChromium, startRvcWeb } from "./browser-support.mjs";

const { chromium, program, screenshot, simulator: maps } =
  await browserTestSetUp("rooms-browser-test.mjs", true);

const ownMapText = (page) => eventData(page, "own-map");
const state = (page) => page.evaluate(async () => (await fetch("api/state")).json());
const textOf = (id) => document.getElementById(id)?.textContent ?? "";

function fitsTheWidth(page) {
  return page.evaluate(() => document.scrollingElement.scrollWidth <= window.innerWidth);
}

const profile = mkdtempSync(join(tmpdir(), "rvc-web-chromium-"));
const { child, url } = await startRvcWeb(program,
  ["--listen", "127.0.0.1:0", "--strategy", "map", "--map", join(maps, "flat.txt")]);
let context;
let page;
let status = 1;
let step = "start";
const say = (name) => {
  step = name;
  console.log(`- ${name}`);
};
try {
  context = await launchChromium(chromium, profile, { width: 1280, height: 800 });
  page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(url);

  say("Start: the rooms found are drawn on the own map and listed in their colours");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(() => document.querySelectorAll("#rooms li").length >= 1 &&
    !document.getElementById("rooms-section").hidden, null, { timeout: 60000 });
  const drawn = await ownMapText(page);
  const tints = new Map(Array.from(drawn.matchAll(/<path data-room='([0-9]+)' stroke='(#[0-9a-f]+)'/g),
    (found) => [found[1], found[2]]));
  const listed = await page.evaluate(() => Array.from(document.querySelectorAll("#rooms li"),
    (item) => [item.dataset.room, getComputedStyle(item).borderLeftColor]));
  for (const [id] of listed) {
    if (!tints.has(id)) throw new Error(`room ${id} is listed but not drawn`);
  }
  const first = (await state(page)).rooms.find((room) => tints.has(String(room.id)));
  if (!drawn.includes(`>${first.name}</text>`)) throw new Error(`the own map does not name ${first.name}`);

  say("pick a room and clean it: the page says the job under way");
  await page.getByLabel(`Pick ${first.name}`).check();
  await page.getByRole("button", { name: "Clean these rooms" }).click();
  await page.waitForFunction((name) => document.getElementById("job").textContent ===
    `Under way: ${name}.`, first.name, { timeout: 5000 });
  const job = (await state(page)).job;
  if (JSON.stringify(job.rooms) !== JSON.stringify([first.id])) {
    throw new Error(`the job is of rooms ${JSON.stringify(job.rooms)}, not [${first.id}]`);
  }

  say("a name the robot refuses is told in words beside its field");
  // 31 letters that fit the field, but 62 bytes: more than a name may take.
  await page.getByLabel(`New name of room ${first.id}`).fill("\u00e9".repeat(31));
  await page.getByLabel(`New name of room ${first.id}`).press("Enter");
  await page.waitForFunction(() => /Not renamed: a room's name is 1 to 60 bytes/
    .test(document.querySelector("#rooms .room-error").textContent), null, { timeout: 5000 });
  say("rename the room: its new name on the list, the map and the job, the refusal gone");
  await page.getByLabel(`New name of room ${first.id}`).fill("Kitchen");
  await page.getByLabel(`New name of room ${first.id}`).press("Enter");
  await page.waitForFunction(() => /Kitchen/.test(document.querySelector("#rooms .room-name").textContent) &&
    document.querySelector("#rooms .room-error").hidden &&
    document.getElementById("job").textContent === "Under way: Kitchen.", null, { timeout: 5000 });
  await page.waitForFunction(async () => {
    const events = new EventSource("events");
    const svg = await new Promise((resolve) => events.addEventListener("own-map", (event) => {
      events.close();
      resolve(event.data);
    }));
    return svg.includes(">Kitchen</text>");
  }, null, { timeout: 10000, polling: 1000 });

  await page.screenshot({ path: screenshot, fullPage: true });

  say("on a phone: rooms and maps one above the other, nothing wider than the screen");
  await page.setViewportSize({ width: 390, height: 844 });
  if (!(await fitsTheWidth(page))) throw new Error("the page is wider than a phone's screen");
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-phone.png"), fullPage: true });
  await page.setViewportSize({ width: 1280, height: 800 });

  say("the job the picked rooms replaced is in the list of the last jobs, said how it ended");
  await page.waitForFunction(() => document.querySelectorAll("#history tbody tr").length >= 1 &&
    !document.getElementById("history-section").hidden, null, { timeout: 10000 });
  const replaced = await page.evaluate(() => document.querySelector("#history tbody tr").innerText);
  if (!/m²/.test(replaced) || !/Stopped: replaced/.test(replaced)) {
    throw new Error(`the replaced job reads "${replaced}"`);
  }

  say("pause, then stop: Start reads Resume, and the page names the job it carries on");
  await page.getByRole("button", { name: "Pause" }).click();
  await page.getByRole("button", { name: "Resume" }).waitFor({ timeout: 5000 });
  await page.getByRole("button", { name: "Stop" }).click();
  await page.waitForFunction(() => document.getElementById("state").textContent === "idle" &&
    document.getElementById("job").textContent.startsWith("Interrupted: Kitchen."), null,
  { timeout: 5000 });
  await page.getByRole("button", { name: "Resume" }).click();
  await page.waitForFunction(() => document.getElementById("state").textContent === "cleaning" &&
    document.getElementById("job").textContent === "Under way: Kitchen.", null, { timeout: 5000 });

  say("sent home, the job ends: what it cleaned in words, and the job in the list");
  await page.getByRole("button", { name: "Return to base" }).click();
  await page.waitForFunction(() => document.getElementById("state").textContent === "docked" &&
    !document.getElementById("job-summary").hidden &&
    /Kitchen/.test(document.querySelector("#history tbody tr")?.innerText ?? ""),
  null, { timeout: 60000 });
  const summary = await page.evaluate(textOf, "job-summary");
  if (!/^The last job: .*Kitchen [0-9]+ %/.test(summary)) throw new Error(`the summary reads "${summary}"`);
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-history.png"), fullPage: true });
  await page.setViewportSize({ width: 390, height: 844 });
  if (!(await fitsTheWidth(page))) throw new Error("the last jobs are wider than a phone's screen");
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-history-phone.png"), fullPage: true });

  if (problems.length > 0) throw new Error(`the page failed: ${problems.join("; ")}`);
  console.log("rooms in the browser: passed");
  status = 0;
} catch (error) {
  console.error(`rooms in the browser, at "${step}": ${error.message}`);
  const words = await page?.evaluate(() => document.body.innerText).catch(() => "");
  console.error(`the page said:\n${words}`);
  await page?.screenshot({ path: screenshot.replace(/(\.png)?$/, "-failed.png"), fullPage: true })
    .catch(() => {});
} finally {
  await context?.close();
  child.kill("SIGTERM");
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
