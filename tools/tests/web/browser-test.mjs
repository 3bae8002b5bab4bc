// rvc-web's page in a real browser: Debian's chromium, driven by
// playwright-core. Opens the page, sees the map and the state, starts the
// robot and sees it clean and the map change, checks the page on a phone's
// width, stops the robot by keyboard, kills the program
// and sees the page say the connection is lost, starts the program again on
// the same port and sees the page recover; then follows a list of several
// robots to one robot's page and drives it. Saves a screenshot.
//
//   node browser-test.mjs RVC_WEB SCREENSHOT.png
//
// Exits 77 (skipped) when chromium or playwright-core is not there.
// MIT licence, as the rest of rvc_core.

import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const skipped = 77;
const chromiumPath = "/usr/bin/chromium";
const [program, screenshot] = process.argv.slice(2);
if (!program || !screenshot) {
  console.error("usage: node browser-test.mjs RVC_WEB SCREENSHOT.png");
  process.exit(2);
}
if (!existsSync(chromiumPath)) {
  console.log(`skipped: ${chromiumPath} is missing (Debian: chromium)`);
  process.exit(skipped);
}
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  console.log("skipped: playwright-core is missing (npm ci in tools/tests/web)");
  process.exit(skipped);
}

// A port the system has just handed out and taken back.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// rvc-web on `port`, resolved once it says it listens.
function startProgram(port, options = []) {
  const child = spawn(program, ["--listen", `127.0.0.1:${port}`, ...options], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stderr.on("data", (chunk) => process.stderr.write(chunk));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("rvc-web did not start within 10 s")), 10000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("rvc-web: open http://")) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`rvc-web ended early (${code ?? signal}): ${output}`));
    });
  });
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once("exit", () => resolve());
  });
}

const stateIs = (word) => (expected) =>
  document.getElementById("state").textContent === expected;
const mapSource = () => document.getElementById("map").getAttribute("src");

// The room as the program draws it now, asked for by the page's own origin.
async function mapText(page) {
  return page.evaluate(async () => (await fetch("/api/map.svg")).text());
}

const steps = [];
function step(name) {
  steps.push(name);
  console.log(`- ${name}`);
}

const port = await freePort();
const url = `http://127.0.0.1:${port}/`;
const profile = mkdtempSync(join(tmpdir(), "rvc-web-chromium-"));
let child = await startProgram(port);
let context;
let fleet;
let status = 1;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    // The sandbox needs a user of its own: as root, chromium runs without it.
    chromiumSandbox: process.getuid?.() !== 0,
    viewport: { width: 960, height: 560 },
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));

  step("open the page: the map and the state");
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("state").textContent === "docked",
    null, { timeout: 10000 });
  await page.waitForFunction(() => {
    const map = document.getElementById("map");
    return !map.hidden && map.complete && map.naturalWidth > 0;
  }, null, { timeout: 10000 });
  const before = await mapText(page);
  if (!before.includes("<svg")) throw new Error("the map is not an SVG picture");

  step("Start: cleaning within 3 s, the map changes, the devices report");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(stateIs(), "cleaning", { timeout: 3000 });
  await page.waitForFunction(async (old) => {
    const src = document.getElementById("map").getAttribute("src");
    return src !== old;
  }, await page.evaluate(mapSource), { timeout: 5000 });
  // A few cells cleaned, for a screenshot that shows the robot's trail.
  await page.waitForFunction(() => parseInt(document.getElementById("cleaned").textContent) >= 4,
    null, { timeout: 20000 });
  await page.waitForFunction(() => /\[DriveMotor\] /.test(document.getElementById("devices").textContent),
    null, { timeout: 5000 });
  const during = await mapText(page);
  if (during === before) throw new Error("the map did not change while the robot cleaned");
  if (!(await page.getByRole("button", { name: "Start" }).isDisabled())) {
    throw new Error("Start is enabled while the robot cleans");
  }
  await page.screenshot({ path: screenshot, fullPage: true });

  step("on a phone: the map fits the width, nothing scrolls sideways");
  await page.setViewportSize({ width: 390, height: 844 });
  const fits = await page.evaluate(() => {
    const map = document.getElementById("map").getBoundingClientRect();
    return map.width > 200 && map.right <= window.innerWidth &&
      document.scrollingElement.scrollWidth <= window.innerWidth;
  });
  if (!fits) throw new Error("the page is wider than a phone's screen");

  step("Stop by keyboard: Tab to the button, Enter; idle");
  let focused = "";
  for (let presses = 0; presses < 12 && focused !== "stop"; ++presses) {
    await page.keyboard.press("Tab");
    focused = await page.evaluate(() => document.activeElement?.dataset?.command ?? "");
  }
  if (focused !== "stop") throw new Error("Tab does not reach the Stop button");
  await page.keyboard.press("Enter");
  await page.waitForFunction(stateIs(), "idle", { timeout: 3000 });
  await page.setViewportSize({ width: 960, height: 560 });

  step("the program is killed: the page says the connection is lost");
  child.kill("SIGKILL");
  await ended(child);
  await page.waitForFunction(() => {
    const banner = document.getElementById("connection");
    return !banner.hidden && /connection to the robot lost/i.test(banner.textContent);
  }, null, { timeout: 10000 });
  if (!(await page.getByRole("button", { name: "Start" }).isDisabled())) {
    throw new Error("Start is enabled while the robot is gone");
  }

  step("the program is back on the same port: the page recovers");
  child = await startProgram(port);
  await page.waitForFunction(() => document.getElementById("connection").hidden,
    null, { timeout: 15000 });
  await page.waitForFunction(stateIs(), "docked", { timeout: 5000 });
  await page.getByRole("button", { name: "Start" }).waitFor({ state: "visible" });
  if (await page.getByRole("button", { name: "Start" }).isDisabled()) {
    throw new Error("Start stays disabled after the program came back");
  }

  step("several robots: the list leads to a robot's own page, which drives that robot");
  const fleetPort = await freePort();
  fleet = await startProgram(fleetPort, ["--robots", "2"]);
  await page.goto(`http://127.0.0.1:${fleetPort}/`);
  await page.getByRole("link", { name: "rvc-2" }).click();
  await page.waitForFunction(stateIs(), "docked", { timeout: 10000 });
  if ((await page.textContent("#robot")) !== "rvc-2") throw new Error("the page does not name its robot");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(stateIs(), "cleaning", { timeout: 3000 });
  await page.getByRole("link", { name: "All robots" }).click();
  await page.getByText("rvc-2: cleaning").waitFor({ timeout: 5000 });
  await page.getByText("rvc-1: docked").waitFor({ timeout: 5000 });

  if (problems.length > 0) throw new Error(`the page's script failed: ${problems.join("; ")}`);
  console.log(`passed: ${steps.length} steps; screenshot in ${screenshot}`);
  status = 0;
} catch (error) {
  console.error(`failed at "${steps.at(-1)}": ${error.message}`);
} finally {
  await context?.close().catch(() => {});
  for (const running of [child, fleet]) {
    if (running && running.exitCode === null && running.signalCode === null) {
      running.kill("SIGTERM");
      await ended(running);
    }
  }
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
