// What rvc-web's browser tests share: their command line, the skip when
// chromium or playwright-core is not there, and Debian's chromium started
// headless with a profile of its own.
// MIT licence, as the rest of rvc_core.

import { existsSync } from "node:fs";

// ctest's code for a skipped test.
export const skipped = 77;
export const chromiumPath = "/usr/bin/chromium";

// The program and screenshot named on the command line, and playwright's
// chromium; exits 2 on a wrong command line, 77 when a tool is missing.
export async function browserTestSetUp(scriptName) {
  const [program, screenshot] = process.argv.slice(2);
  if (!program || !screenshot) {
    console.error(`usage: node ${scriptName} RVC_WEB SCREENSHOT.png`);
    process.exit(2);
  }
  if (!existsSync(chromiumPath)) {
    console.log(`skipped: ${chromiumPath} is missing (Debian: chromium)`);
    process.exit(skipped);
  }
  try {
    const { chromium } = await import("playwright-core");
    return { chromium, program, screenshot };
  } catch {
    console.log("skipped: playwright-core is missing (npm ci in tools/tests/web)");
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
