// rvc-web's page: the robot's state, map and devices from the program's
// Server-Sent Events, and its commands as JSON POSTs. MIT licence.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const buttons = Array.from(document.querySelectorAll("button[data-command]"));
  // Milliseconds before a stream the server refused (too many viewers, or
  // the token) is tried again; meanwhile the state is asked for as often.
  const refusedRetry = 5000;
  let state = null;
  // Commands go through: the stream is open, or the state was just read.
  let reachable = false;
  let busy = false;
  // The object URL each picture shows, by the image's id.
  const shownUrls = new Map();
  let source = null;
  let instance = null;
  // The cleaning times as last told, and when.
  let run = null;
  // A "floor" event came: the share cleaned is the one of the map shown.
  let floorShown = false;

  // Which command makes sense in which state (the README says the same).
  const allowed = {
    start: (s) => s.state === "docked" || s.state === "idle" || s.state === "paused",
    pause: (s) => s.state === "cleaning" || s.state === "returning",
    stop: (s) => s.state === "cleaning" || s.state === "returning" || s.state === "paused",
    return_to_base: (s) => s.state === "idle" || s.state === "cleaning" || s.state === "paused",
    power_on: (s) => s.power === "OFF",
    power_off: (s) => s.power === "ON",
  };

  function updateButtons() {
    for (const button of buttons) {
      const fits = allowed[button.dataset.command];
      button.disabled = !reachable || busy || state === null || !fits(state);
    }
  }

  function duration(seconds) {
    if (seconds === null || seconds === undefined) return "none";
    const minutes = Math.floor(seconds / 60);
    const rest = Math.floor(seconds % 60);
    return minutes > 0 ? `${minutes} min ${rest} s` : `${rest} s`;
  }

  function showRunTimes() {
    if (run === null) return;
    let current = run.cleaning_seconds;
    // Between events the time of a run under way goes on here.
    if (current !== null && reachable && state?.state === "cleaning") {
      current += (performance.now() - run.at) / 1000;
    }
    $("run-time").textContent = current === null ? "no run under way" : duration(current);
    $("last-run").textContent = duration(run.last_run_seconds);
  }

  // A person's words for what the program says.
  const modes = { wall: "Follows walls", bounce: "Random bounce", map: "Plans with its own map" };
  const leads = { error: "The robot has an", unknown: "The robot's state is" };

  function suctionWords(suction) {
    if (suction <= 0) return "off";
    return suction >= 100 ? "Boost" : "Normal";
  }

  // An unknown charge (null) is said so, never shown as full or empty.
  function batteryWords(next) {
    if (typeof next.battery !== "number") return "unknown";
    return next.battery + " %" + (next.charging ? ", charging" : "");
  }

  function showStateWord(word) {
    $("state-lead").textContent = leads[word] ?? "The robot is";
    $("state").textContent = word;
    document.body.dataset.state = word;
  }

  // What the failure means for the person, and what they can do.
  function advice(next) {
    if (next.failure_kind === "simulator") {
      return "The robot has lost touch with its simulator, which has not answered for 3 s. " +
        "It waits where it is and carries on by itself once the simulator answers again; " +
        "if that does not happen, check that the simulator is still running.";
    }
    if (next.failure_kind === "nonsense") {
      return "Something answers at the simulator's address, but with replies that make no " +
        "sense to the robot. It waits where it is and carries on by itself once real answers " +
        "come; check that the address is that of a robot simulator.";
    }
    if (next.failure_kind === "lost") {
      return "The robot no longer knew where it was on its own map, so it stopped where it " +
        "stands rather than claim a clean floor. Carry it back to its dock and start it again.";
    }
    if (next.failure_kind === "battery_low") {
      return "The battery ran low and the robot stopped where it stands: driving this way " +
        "it has no way back to its dock. Carry it to its dock to charge, then start it again.";
    }
    if (next.failure_kind === "battery_empty") {
      return "The battery ran empty before the robot could drive back to its dock. " +
        "Carry it to its dock to charge, then start it again.";
    }
    if (next.failure_kind === "device") {
      return "A part of the robot failed and it stopped. Power it off and on again to " +
        "carry on; the devices' last reports are under Details.";
    }
    return "The last command did not go through. Try it again, or power the robot off and on.";
  }

  // The simulator answering again after its silence: the robot goes on by itself.
  function noteRecovery(previous, next) {
    const recovered = /^The simulator answers again/.test($("notice").textContent);
    if (next.state === "error" && recovered) notice("");
    const fromSimulator = ["simulator", "nonsense"].includes(previous?.failure_kind);
    if (!fromSimulator || next.state === "error") return;
    notice(next.state === "cleaning"
      ? "The simulator answers again: the robot carries on cleaning by itself."
      : `The simulator answers again: the robot is ${next.state}.`);
  }

  function showState(next) {
    noteRecovery(state, next);
    if (next.notice && next.notice !== state?.notice) {
      notice(`The robot could not do as asked: ${next.notice}.`);
    }
    state = next;
    showStateWord(next.state);
    $("stale").hidden = true;
    $("power").textContent = next.power === "ON" ? "on" : "off";
    // The floor events' share matches the map shown; the state's comes meanwhile.
    if (!floorShown) $("cleaned").textContent = next.cleaned + " %";
    $("suction").textContent = suctionWords(next.suction);
    $("dust").textContent = next.dust ? "yes" : "no";
    $("battery").textContent = batteryWords(next);
    $("strategy").textContent = modes[next.strategy] ?? next.strategy;
    $("strategy").dataset.strategy = next.strategy;
    $("failure-advice").textContent = next.failure ? advice(next) : "";
    $("failure-reason").textContent = next.failure ? `What the robot says: ${next.failure}.` : "";
    $("failure").hidden = !next.failure;
    $("start").textContent = next.state === "paused" ? "Resume" : "Start";
    updateButtons();
  }

  // The share of the floor cleaned and its area, from the picture shown.
  function showFloor(floor) {
    floorShown = true;
    $("cleaned").textContent = floor.cleaned + " %";
    $("area").textContent = `(${area(floor.cleaned_m2)} of ${area(floor.floor_m2)} m²)`;
  }

  function showOwnFloor(floor) {
    $("own-map-caption").textContent = "The robot's own map, found so far: " +
      `${area(floor.floor_m2)} m² of floor, ${floor.cleaned} % of it cleaned`;
  }

  const area = (squareMetres) => squareMetres.toLocaleString("en", { maximumFractionDigits: 1 });

  // What was shown is no longer known to be so.
  function markStale() {
    if (state === null || !$("stale").hidden) return;
    $("stale").textContent =
      `Out of date: the robot was ${state.state} when last heard of, at ${new Date().toLocaleTimeString()}.`;
    $("stale").hidden = false;
    showStateWord("unknown");
  }

  // Shows an SVG document in the image, letting go of the one it showed
  // before once the new one is drawn.
  function showSvg(image, svg) {
    const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
    image.onload = () => {
      const previous = shownUrls.get(image.id);
      if (previous !== undefined && previous !== url) URL.revokeObjectURL(previous);
      shownUrls.set(image.id, url);
    };
    image.src = url;
    image.hidden = false;
  }

  function showMap(svg) {
    showSvg($("map"), svg);
    $("map-waiting").hidden = true;
  }

  // The robot's own map, beside the room: only a robot with the map strategy has one.
  function showOwnMap(svg) {
    showSvg($("own-map"), svg);
    $("own-map-figure").hidden = false;
    $("own-map-figure").parentElement.classList.add("with-own-map");
  }

  function showDevices(lines) {
    const list = $("devices");
    list.replaceChildren(
      ...lines.map(({ line }) => {
        const item = document.createElement("li");
        item.textContent = line;
        return item;
      }),
    );
  }

  function showHello(hello) {
    if (instance !== null && hello.instance !== instance) {
      notice(`The robot's program restarted at ${new Date().toLocaleTimeString()}; ` +
        "the page shows the robot as it is now.");
    }
    instance = hello.instance;
  }

  function notice(text) {
    $("notice").textContent = text;
    $("notice").hidden = !text;
  }

  function showConnection(ok, why) {
    reachable = ok;
    const banner = $("connection");
    banner.textContent = ok ? "" : why;
    banner.hidden = ok;
    document.body.classList.toggle("offline", !ok);
    if (!ok) markStale();
    updateButtons();
  }

  // The stream was refused: why, from the state's own answer; the state
  // from it meanwhile, so that the buttons still work.
  async function refused() {
    try {
      const response = await fetch("api/state");
      if (response.status === 401) {
        showConnection(false, "This robot wants its token: log in at /login, " +
          "and this page carries on by itself.");
      } else if (response.ok) {
        showState(await response.json());
        showConnection(true, "");
        notice("Too many pages are watching this robot (at most 32): this one is not " +
          "updated live but every few seconds, and its buttons work. It joins the live " +
          "updates once a place is free.");
      } else {
        throw new Error(response.statusText);
      }
    } catch {
      showConnection(false, "Connection to the robot lost. Trying again\u2026");
    }
    setTimeout(connect, refusedRetry);
  }

  function connect() {
    source = new EventSource("events");
    source.onopen = () => {
      showConnection(true, "");
      if (/Too many pages/.test($("notice").textContent)) notice("");
    };
    source.addEventListener("hello", (event) => showHello(JSON.parse(event.data)));
    source.addEventListener("state", (event) => showState(JSON.parse(event.data)));
    source.addEventListener("run", (event) => {
      run = { ...JSON.parse(event.data), at: performance.now() };
      showRunTimes();
    });
    source.addEventListener("map", (event) => showMap(event.data));
    source.addEventListener("floor", (event) => showFloor(JSON.parse(event.data)));
    source.addEventListener("own-map", (event) => showOwnMap(event.data));
    source.addEventListener("own-floor", (event) => showOwnFloor(JSON.parse(event.data)));
    source.addEventListener("devices", (event) => showDevices(JSON.parse(event.data)));
    source.onerror = () => {
      if (source.readyState === EventSource.CLOSED) {
        // Refused outright: the browser does not try again by itself.
        source.close();
        refused();
      } else {
        showConnection(false, "Connection to the robot lost. Trying again\u2026");
      }
    };
  }

  async function send(command) {
    busy = true;
    updateButtons();
    const error = $("command-error");
    try {
      const response = await fetch("api/command", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ command }),
      });
      const body = await response.json();
      if (!response.ok) throw new Error(body.error || response.statusText);
      error.hidden = true;
      showState(body);
    } catch (failure) {
      error.textContent = "The command did not go through: " + failure.message;
      error.hidden = false;
    } finally {
      busy = false;
      updateButtons();
    }
  }

  for (const button of buttons) {
    button.addEventListener("click", () => send(button.dataset.command));
  }

  // The name a person gave this one of several robots, from their list.
  async function showGivenName(id) {
    try {
      const response = await fetch("/api/robots");
      const robot = response.ok ? (await response.json()).find((each) => each.id === id) : null;
      if (!robot) return;
      $("robot").textContent = robot.name;
      document.title = robot.name + ": robot vacuum";
    } catch {
      // The id stays: the page works without the name.
    }
  }
  // One of several robots: its page is /robots/ID/, and the list is at /.
  const named = /^\/robots\/([A-Za-z0-9_-]+)\/$/.exec(location.pathname);
  if (named) {
    $("robot").textContent = named[1];
    $("robot").hidden = false;
    $("all-robots").hidden = false;
    document.title = named[1] + ": robot vacuum";
    showGivenName(named[1]);
  }
  setInterval(showRunTimes, 1000);
  connect();
})();
