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
