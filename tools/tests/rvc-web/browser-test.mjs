// rvc-web's page in a real browser: Debian's chromium, driven by
// playwright-core. Opens the page, sees the map and the state, its labels
// and the folded details, checks which buttons each state enables, starts
// the robot and sees it clean, the map change and the run's cleaning time,
// checks the page on a phone's width, stops the robot by keyboard, kills the
// program and sees the page say the connection is lost and the state out of
// date, starts the program again on the same port and sees the page recover
// and say it restarted; fills every stream and sees a new page say so, drive
// the robot all the same and join the live updates once a place is free;
// logs in with a token through the page's form, and after a restart that
// lost the cookie sees the page carry on by itself once logged in again;
// lets the robot's simulator fall silent and sees the page say what that
// means, and say so when the robot carries on by itself once it answers;
// then follows a list of several robots, which updates by itself, to one
// robot's page and drives it, names a robot in the list and sends them all
// home and starts them all. Saves screenshots: SCREENSHOT.png at a desktop's
// width and, beside it, -phone, -login, -list and -list-phone.
//
//   node browser-test.mjs RVC_WEB SCREENSHOT.png RVC_SIM
//
// Exits 77 (skipped) when chromium or playwright-core is not there.
// MIT licence, as the rest of rvc_core.

import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { spawn } from "node:child_process";
import { connect as connectSocket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  browserTestSetUp, eventData, launchChromium, restartRvcWeb, startRvcWeb,
} from "./browser-support.mjs";

const { chromium, program, screenshot, simulator } =
  await browserTestSetUp("browser-test.mjs", true);

// rvc-web on a port the system picks; resolved with the process and its port.
async function startProgram(options = []) {
  const { child, url } = await startRvcWeb(program, ["--listen", "127.0.0.1:0", ...options]);
  return { child, port: Number(new URL(url).port) };
}

// rvc-web again on the port of one that ended.
async function restartProgram(port, options = []) {
  return (await restartRvcWeb(program, port, options)).child;
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once("exit", () => resolve());
  });
}

// Conditions on the page, false (not an error) while another page, such as
// the login form the robot's page replaces, is still shown.
const stateIs = (word) => (expected) =>
  document.getElementById("state")?.textContent === expected;
const shown = (id, pattern) => {
  const element = document.getElementById(id);
  return element !== null && !element.hidden && new RegExp(pattern, "i").test(element.textContent);
};

// Which buttons each state enables, as the README says.
const enabledIn = {
  "docked OFF": ["start", "power_on"],
  "docked ON": ["start", "power_off"],
  "idle ON": ["start", "return_to_base", "power_off"],
  "idle OFF": ["start", "return_to_base", "power_on"],
  "cleaning ON": ["pause", "stop", "return_to_base", "power_off"],
  "paused ON": ["start", "stop", "return_to_base", "power_off"],
};

async function commandFromPage(page, command) {
  return page.evaluate(async (word) => (await fetch("api/command", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ command: word }),
  })).status, command);
}

async function expectButtons(page, expectedState, power) {
  await page.waitForFunction(stateIs(), expectedState, { timeout: 5000 });
  const enabled = await page.evaluate(() =>
    Array.from(document.querySelectorAll("button[data-command]"))
      .filter((button) => !button.disabled).map((button) => button.dataset.command).sort());
  const wanted = [...enabledIn[`${expectedState} ${power}`]].sort();
  if (enabled.join() !== wanted.join()) {
    throw new Error(`${expectedState}: enabled ${enabled.join()}, wanted ${wanted.join()}`);
  }
}

// Raw viewers of the event stream that hold every place.
function fillStreams(port, count) {
  return Promise.all(Array.from({ length: count }, () => new Promise((resolve, reject) => {
    const socket = connectSocket(port, "127.0.0.1", () => {
      socket.write(`GET /events HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
    });
    socket.once("data", () => resolve(socket));
    socket.once("error", reject);
  })));
}
const mapSource = () => document.getElementById("map").getAttribute("src");

// The room as the program draws it now, asked for by the page's own origin.
async function mapText(page) {
  return page.evaluate(async () => (await fetch("/api/map.svg")).text());
}

// What the page showed when the test failed: its words, and a screenshot
// beside the one a passing run takes.
async function reportPage(failed) {
  if (!failed) return;
  const words = await failed.evaluate(() => document.body.innerText).catch(() => "");
  console.error(`the page at ${failed.url()} said:\n${words}`);
  const path = screenshot.replace(/(\.png)?$/, "-failed.png");
  await failed.screenshot({ path, fullPage: true }).catch(() => {});
  console.error(`its screenshot: ${path}`);
}

const desktop = { width: 1280, height: 800 };
const phoneScreenshot = screenshot.replace(/(\.png)?$/, "-phone.png");

// Every figure and its name on one line: nothing wraps into a second.
async function expectFiguresOnOneLine(page, where) {
  const wrapped = await page.evaluate(() =>
    Array.from(document.querySelectorAll("#figures dt, #figures dd"))
      .filter((element) => element.getClientRects().length > 1 ||
        element.getBoundingClientRect().height > 1.6 * parseFloat(getComputedStyle(element).lineHeight || "20"))
      .map((element) => element.textContent));
  if (wrapped.length > 0) throw new Error(`${where}: ${wrapped.join(", ")} wrap`);
}


const steps = [];
function step(name) {
  steps.push(name);
  console.log(`- ${name}`);
}

const profile = mkdtempSync(join(tmpdir(), "rvc-web-chromium-"));
let { child, port } = await startProgram();
const url = `http://127.0.0.1:${port}/`;
let context;
let page;
let fleet;
let sim;
let simulated;
let guarded;
let carried;
let status = 1;
try {
  context = await launchChromium(chromium, profile, desktop);
  page = context.pages()[0] ?? (await context.newPage());
  // While the test sets `runEventsHeld`, the page gets no "run" events, as
  // between two that come seconds apart.
  await page.addInitScript(() => {
    const add = EventSource.prototype.addEventListener;
    EventSource.prototype.addEventListener = function (name, listener, options) {
      const held = (event) => { if (!window.runEventsHeld) listener(event); };
      return add.call(this, name, name === "run" ? held : listener, options);
    };
  });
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

  step("labels a person understands; the devices' lines folded under Details");
  if (!(await page.getByText("Dust under the robot").isVisible())) {
    throw new Error("no \"Dust under the robot\"");
  }
  if (await page.evaluate(() => document.getElementById("details").open)) {
    throw new Error("the details are open by default");
  }
  if (await page.locator("#devices").isVisible()) throw new Error("the devices' lines are not folded");

  step("people's words: suction, the cleaning mode, the floor's share and area");
  await page.waitForFunction(() => document.getElementById("suction").textContent === "off" &&
    document.getElementById("strategy").textContent === "Follows walls" &&
    /^0 %$/.test(document.getElementById("cleaned").textContent) &&
    /^\(0 of 7\.6 m²\)$/.test(document.getElementById("area").textContent), null, { timeout: 5000 });
  if ((await eventData(page, "map")).includes("free cells")) {
    throw new Error("the map shows a share of its own beside the page's");
  }

  step("each state enables its buttons and no others");
  // A wall robot is docked only until it first drives; sent home, it has no
  // way there and the page says so.
  await expectButtons(page, "docked", "OFF");
  for (const [command, expected, power] of [["power_on", "docked", "ON"],
    ["start", "cleaning", "ON"], ["pause", "paused", "ON"], ["stop", "idle", "ON"],
    ["return_to_base", "idle", "ON"], ["power_off", "idle", "OFF"]]) {
    if ((await commandFromPage(page, command)) !== 200) throw new Error(`${command} failed`);
    await expectButtons(page, expected, power);
  }
  await expectButtons(page, "idle", "OFF");
  await page.getByRole("button", { name: "Return to base" }).click();
  await page.waitForFunction(shown, "notice", "could not do as asked.*no way home", { timeout: 5000 });

  step("Pause, by its button: paused; and the run's cleaning time");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(stateIs(), "cleaning", { timeout: 3000 });
  await page.waitForFunction(() => /^[0-9]+ s$/.test(document.getElementById("run-time").textContent),
    null, { timeout: 5000 });

  step("the run's cleaning time counts on between the program's run events");
  await page.evaluate(() => { window.runEventsHeld = true; });
  const heldAt = await page.evaluate(() => parseInt(document.getElementById("run-time").textContent));
  await page.waitForFunction((from) =>
    parseInt(document.getElementById("run-time").textContent) >= from + 2, heldAt, { timeout: 5000 });
  await page.evaluate(() => { window.runEventsHeld = false; });
  await page.waitForFunction(() => ["Normal", "Boost"].includes(document.getElementById("suction").textContent),
    null, { timeout: 5000 });
  await page.getByRole("button", { name: "Pause" }).click();
  await page.waitForFunction(stateIs(), "paused", { timeout: 3000 });
  if (!(await page.getByRole("button", { name: "Resume" }).isEnabled())) {
    throw new Error("a paused robot has no Resume");
  }
  await page.getByRole("button", { name: "Stop" }).click();
  await page.waitForFunction(() =>
    document.getElementById("run-time").textContent === "no run under way" &&
    /^[0-9]+ s$/.test(document.getElementById("last-run").textContent), null, { timeout: 5000 });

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
  await page.getByText("Details").click();
  await page.waitForFunction(() => /\[DriveMotor\] /.test(document.getElementById("devices").textContent),
    null, { timeout: 5000 });
  if (!(await page.locator("#devices").isVisible())) throw new Error("Details does not unfold");
  const during = await mapText(page);
  if (during === before) throw new Error("the map did not change while the robot cleaned");
  if (!(await page.getByRole("button", { name: "Start" }).isDisabled())) {
    throw new Error("Start is enabled while the robot cleans");
  }
  await expectFiguresOnOneLine(page, "on a desktop, cleaning");
  const mapWidth = await page.evaluate(() => document.getElementById("map").getBoundingClientRect().width);
  if (mapWidth < 700) throw new Error(`the map takes ${mapWidth} px of 1280`);
  await page.screenshot({ path: screenshot, fullPage: true });

  step("on a phone: the map fits the width, nothing scrolls sideways");
  await page.setViewportSize({ width: 390, height: 844 });
  const fits = await page.evaluate(() => {
    const map = document.getElementById("map").getBoundingClientRect();
    return map.width > 200 && map.right <= window.innerWidth &&
      document.scrollingElement.scrollWidth <= window.innerWidth;
  });
  if (!fits) throw new Error("the page is wider than a phone's screen");
  await expectFiguresOnOneLine(page, "on a phone, cleaning");

  step("Stop by keyboard: Tab to the button, Enter; idle");
  let focused = "";
  for (let presses = 0; presses < 12 && focused !== "stop"; ++presses) {
    await page.keyboard.press("Tab");
    focused = await page.evaluate(() => document.activeElement?.dataset?.command ?? "");
  }
  if (focused !== "stop") throw new Error("Tab does not reach the Stop button");
  await page.keyboard.press("Enter");
  await page.waitForFunction(stateIs(), "idle", { timeout: 3000 });
  await expectFiguresOnOneLine(page, "on a phone, idle");
  await page.screenshot({ path: phoneScreenshot, fullPage: true });
  await page.setViewportSize(desktop);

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
  await page.waitForFunction(() => document.getElementById("state").textContent !== "idle" &&
    !document.getElementById("stale").hidden &&
    /out of date.*idle/i.test(document.getElementById("stale").textContent), null, { timeout: 5000 });

  step("the program is back on the same port: the page recovers");
  child = await restartProgram(port);
  await page.waitForFunction(() => document.getElementById("connection").hidden,
    null, { timeout: 15000 });
  await page.waitForFunction(stateIs(), "docked", { timeout: 5000 });
  await page.getByRole("button", { name: "Start" }).waitFor({ state: "visible" });
  if (await page.getByRole("button", { name: "Start" }).isDisabled()) {
    throw new Error("Start stays disabled after the program came back");
  }
  await page.waitForFunction(shown, "notice", "restarted", { timeout: 5000 });

  step("every stream taken: a new page says so, its buttons work, it goes live once a place is free");
  const holders = await fillStreams(port, 31); // the first page holds the 32nd
  const crowded = await context.newPage();
  crowded.on("pageerror", (error) => problems.push(error.message));
  await crowded.goto(url);
  await crowded.waitForFunction(shown, "notice", "too many pages", { timeout: 10000 });
  await crowded.getByRole("button", { name: "Start" }).click();
  await crowded.waitForFunction(stateIs(), "cleaning", { timeout: 3000 });
  await crowded.getByRole("button", { name: "Stop" }).click();
  await crowded.waitForFunction(stateIs(), "idle", { timeout: 3000 });
  for (const holder of holders) holder.destroy();
  await crowded.waitForFunction(() => document.getElementById("notice").hidden &&
    document.getElementById("connection").hidden, null, { timeout: 15000 });
  await crowded.close();

  step("with a token: the page's login form, the token never in the address");
  const tokenFile = join(profile, "token");
  const token = "0123456789abcdef-browser-token";
  writeFileSync(tokenFile, token + "\n", { mode: 0o600 });
  let tokenPort;
  ({ child: guarded, port: tokenPort } = await startProgram(["--token-file", tokenFile]));
  const guardedUrl = `http://127.0.0.1:${tokenPort}/`;
  await page.goto(guardedUrl);
  // In the page's style, though the style is behind the token too.
  const styled = await page.evaluate(() =>
    getComputedStyle(document.querySelector("button")).backgroundColor);
  if (styled !== "rgb(239, 108, 0)") throw new Error(`the login form is not styled (${styled})`);
  await page.getByLabel("Token").fill("not-the-token-at-all");
  await page.getByRole("button", { name: "Log in" }).click();
  await page.waitForFunction(() => {
    const field = document.getElementById("token");
    const error = document.getElementById("login-error");
    return !error.hidden && /not this robot's token/.test(error.textContent) &&
      field.getAttribute("aria-invalid") === "true" &&
      field.getAttribute("aria-describedby") === "login-error";
  }, null, { timeout: 5000 });
  const besideField = await page.evaluate(() => {
    const field = document.getElementById("token").getBoundingClientRect();
    const error = document.getElementById("login-error").getBoundingClientRect();
    return error.top >= field.bottom && error.top - field.bottom < 40;
  });
  if (!besideField) throw new Error("the login error is not next to the field");
  await page.setViewportSize({ width: 390, height: 844 });
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-login.png"), fullPage: true });
  await page.setViewportSize(desktop);
  await page.getByLabel("Token").fill(token);
  await page.getByRole("button", { name: "Log in" }).click();
  await page.waitForFunction(stateIs(), "docked", { timeout: 10000 });
  const history = await page.evaluate(() => location.href);
  if (history.includes(token) || page.url().includes(token)) throw new Error("the token is in the address");

  step("the cookie lost in a restart: the page asks, and carries on by itself once logged in");
  await context.clearCookies();
  guarded.kill("SIGKILL");
  await ended(guarded);
  guarded = await restartProgram(tokenPort, ["--token-file", tokenFile]);
  await page.waitForFunction(shown, "connection", "wants its token", { timeout: 15000 });
  const login = await context.newPage();
  await login.goto(`${guardedUrl}login`);
  await login.getByLabel("Token").fill(token);
  await login.getByRole("button", { name: "Log in" }).click();
  await login.waitForFunction(stateIs(), "docked", { timeout: 10000 });
  await login.close();
  await page.waitForFunction(() => document.getElementById("connection").hidden,
    null, { timeout: 15000 });

  step("the simulator falls silent: the page says what that means, and when the robot carries on; its battery");
  sim = spawn(simulator, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const simPort = await new Promise((resolve, reject) => {
    let said = "";
    sim.stdout.on("data", (chunk) => {
      said += chunk;
      const listening = /listening on \S+:([0-9]+)/.exec(said);
      if (listening) resolve(listening[1]);
    });
    sim.once("exit", () => reject(new Error(`rvc-sim ended: ${said}`)));
  });
  let simulatedPort;
  ({ child: simulated, port: simulatedPort } = await startProgram(["--sim", `127.0.0.1:${simPort}`]));
  await page.goto(`http://127.0.0.1:${simulatedPort}/`);
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(stateIs(), "cleaning", { timeout: 5000 });
  // rvc-sim's robot has a battery that runs down: its level on the page,
  // and in the state's JSON, while it drives away from its dock.
  await page.waitForFunction(() => /^[0-9]{1,3} %$/.test(document.getElementById("battery").textContent),
    null, { timeout: 5000 });
  const charge = await page.evaluate(async () => (await fetch("api/state")).json());
  if (!Number.isInteger(charge.battery) || charge.charging !== false) {
    throw new Error(`the state's battery is ${charge.battery}, charging ${charge.charging}`);
  }
  sim.kill("SIGSTOP");
  await page.waitForFunction(() =>
    document.getElementById("state-lead").textContent === "The robot has an" &&
    document.getElementById("state").textContent === "error" &&
    /lost touch with its simulator.*carries on by itself/.test(document.getElementById("failure").textContent),
  null, { timeout: 10000 });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-silent.png"), fullPage: true });
  await page.setViewportSize(desktop);
  sim.kill("SIGCONT");
  await page.waitForFunction(() => document.getElementById("state").textContent === "cleaning" &&
    /simulator answers again: the robot carries on cleaning by itself/
      .test(document.getElementById("notice").textContent), null, { timeout: 10000 });
  simulated.kill("SIGTERM");
  await ended(simulated);

  step("several robots: the list leads to a robot's own page, which drives that robot");
  let fleetPort;
  ({ child: fleet, port: fleetPort } = await startProgram(["--robots", "2"]));
  await page.goto(`http://127.0.0.1:${fleetPort}/`);
  await page.getByRole("link", { name: "rvc-2" }).click();
  await page.waitForFunction(stateIs(), "docked", { timeout: 10000 });
  if ((await page.textContent("#robot")) !== "rvc-2") throw new Error("the page does not name its robot");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(stateIs(), "cleaning", { timeout: 3000 });
  await page.getByRole("link", { name: "All robots" }).click();
  const robotIs = (id, state) => page.locator(`#robots li[data-id="${id}"][data-state="${state}"]`)
    .getByText(`${state}, `).waitFor({ timeout: 10000 });
  await robotIs("rvc-2", "cleaning");
  await robotIs("rvc-1", "docked");

  step("the list of robots updates by itself");
  const started = await page.evaluate(async () => (await fetch("/robots/rvc-1/api/command", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ command: "start" }),
  })).status);
  if (started !== 200) throw new Error("rvc-1 did not start");
  await robotIs("rvc-1", "cleaning");

  step("the list: a robot a person names, Send all home, Start all, on a phone and a desktop");
  await page.getByLabel("Name of rvc-1").fill("Kitchen");
  await page.getByLabel("Name of rvc-1").press("Enter");
  await page.getByRole("link", { name: "Kitchen" }).waitFor({ timeout: 5000 });
  // Wall robots have no way home: each stops where it is.
  await page.getByRole("button", { name: "Send all home" }).click();
  await robotIs("rvc-1", "idle");
  await robotIs("rvc-2", "idle");
  await page.getByRole("button", { name: "Start all" }).click();
  await robotIs("rvc-1", "cleaning");
  await robotIs("rvc-2", "cleaning");
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-list.png"), fullPage: true });
  await page.setViewportSize({ width: 390, height: 844 });
  if (await page.evaluate(() => document.scrollingElement.scrollWidth > window.innerWidth)) {
    throw new Error("the list of robots is wider than a phone's screen");
  }
  await page.screenshot({ path: screenshot.replace(/(\.png)?$/, "-list-phone.png"), fullPage: true });
  await page.setViewportSize(desktop);
  await page.getByRole("link", { name: "Kitchen" }).click();
  await page.waitForFunction(() => document.getElementById("robot").textContent === "Kitchen",
    null, { timeout: 5000 });

  step("a robot stopped on its battery: Carry to dock, shown only then, sets it on its dock");
  let carriedPort;
  ({ child: carried, port: carriedPort } = await startProgram(["--battery", "5"]));
  await page.goto(`http://127.0.0.1:${carriedPort}/`);
  await page.waitForFunction(stateIs(), "docked", { timeout: 10000 });
  const carryShown = () => page.locator("#carry").isVisible();
  if (await carryShown()) throw new Error("Carry to dock is shown for a robot in no error");
  await page.getByRole("button", { name: "Start" }).click();
  await page.waitForFunction(() => document.getElementById("state").textContent === "error" &&
    /battery/i.test(document.getElementById("failure").textContent), null, { timeout: 30000 });
  await page.getByRole("button", { name: "Carry to dock" }).click();
  await page.waitForFunction(stateIs(), "docked", { timeout: 5000 });
  if (await carryShown()) throw new Error("Carry to dock is still shown for a docked robot");

  if (problems.length > 0) throw new Error(`the page's script failed: ${problems.join("; ")}`);
  console.log(`passed: ${steps.length} steps; screenshot in ${screenshot}`);
  status = 0;
} catch (error) {
  console.error(`failed at "${steps.at(-1)}": ${error.message}`);
  await reportPage(page);
} finally {
  await context?.close().catch(() => {});
  sim?.kill("SIGCONT");
  for (const running of [child, fleet, guarded, simulated, carried, sim]) {
    if (running && running.exitCode === null && running.signalCode === null) {
      running.kill("SIGTERM");
      await ended(running);
    }
  }
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
