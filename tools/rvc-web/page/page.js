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
    // A robot that stopped on its battery waits for a person to carry it home.
    carry_to_dock: (s) => s.failure_kind === "battery_low" || s.failure_kind === "battery_empty",
    power_on: (s) => s.power === "OFF",
    power_off: (s) => s.power === "ON",
  };

  function updateButtons() {
    for (const button of buttons) {
      const fits = allowed[button.dataset.command];
      button.disabled = !reachable || busy || state === null || !fits(state);
    }
    $("carry").hidden = state === null || !allowed.carry_to_dock(state);
    // A job of rooms starts a robot at rest, or replaces the one under way.
    $("clean-rooms").disabled = !reachable || busy || state === null || picked.length === 0 ||
      state.state === "error";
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
    // Start carries on an interrupted job where that is what it does.
    $("start").textContent = next.state === "paused" || next.job?.resumable ? "Resume" : "Start";
    showRooms();
    showJob(next);
    updateButtons();
  }

  // The rooms of the robot's own map. Only those the map draws are listed,
  // each in its colour there; the ones picked, in the order picked.
  let roomTints = new Map();
  let picked = [];
  const roomItems = new Map();
  let jobShown;

  const roomName = (id) => state?.rooms?.find((room) => room.id === id)?.name ?? `Room ${id}`;

  function roomItem(id) {
    const item = document.createElement("li");
    item.dataset.room = id;
    item.innerHTML = '<label><input type="checkbox"><span class="order"></span>' +
      '<span class="room-name"></span></label><span class="room-share"></span>' +
      '<form><input type="text" maxlength="60" autocomplete="off"><button type="submit">Rename</button></form>' +
      '<p class="room-error failure" role="alert" hidden></p>';
    item.querySelector("input[type=checkbox]").addEventListener("change", (event) => {
      picked = picked.filter((each) => each !== id);
      if (event.target.checked) picked.push(id);
      showRooms();
    });
    item.querySelector("form").addEventListener("submit", (event) => {
      event.preventDefault();
      renameRoom(id, item);
    });
    item.querySelector("input[type=text]").setAttribute("aria-label", `New name of room ${id}`);
    roomItems.set(id, item);
    $("rooms").append(item);
    return item;
  }

  function showRoom(room, item) {
    item.style.setProperty("--tint", roomTints.get(room.id));
    item.querySelector(".room-name").textContent = room.name;
    item.querySelector(".room-share").textContent = `${room.cleaned} % cleaned`;
    const order = picked.indexOf(room.id);
    item.querySelector(".order").textContent = order < 0 ? "" : `${order + 1}.`;
    const box = item.querySelector("input[type=checkbox]");
    box.checked = order >= 0;
    box.setAttribute("aria-label", `Pick ${room.name}`);
    item.classList.toggle("chosen", room.chosen);
  }

  function showRooms() {
    const rooms = (state?.rooms ?? []).filter((room) => roomTints.has(room.id));
    $("rooms-section").hidden = rooms.length === 0;
    picked = picked.filter((id) => rooms.some((room) => room.id === id));
    for (const [id, item] of roomItems) {
      if (!rooms.some((room) => room.id === id)) {
        item.remove();
        roomItems.delete(id);
      }
    }
    for (const room of rooms) showRoom(room, roomItems.get(room.id) ?? roomItem(room.id));
    updateButtons();
  }

  // The job under way or to resume, and what the last one cleaned.
  function showJob(next) {
    const rooms = next.job?.rooms ?? [];
    const which = rooms.length === 0 ? "the whole floor" : rooms.map(roomName).join(", then ");
    const driving = ["cleaning", "returning", "paused"].includes(next.state);
    $("job").textContent = next.job?.resumable
      ? `Interrupted: ${which}. Resume carries on with what is left of it.`
      : driving && next.job ? `Under way: ${which}.` : "";
    $("job-summary").textContent = next.job_summary ? `The last job: ${next.job_summary}` : "";
    $("job-summary").hidden = !next.job_summary;
    // A job ends, or gives way to another, only where one of these changes.
    const jobKey = JSON.stringify([next.state, next.job ?? null, next.job_summary ?? ""]);
    if (jobShown !== undefined && jobKey !== jobShown) showHistory();
    jobShown = jobKey;
  }

  function roomTintsOf(svg) {
    return new Map(Array.from(svg.matchAll(/<path data-room='([0-9]+)' stroke='(#[0-9a-f]+)'/g),
      (found) => [Number(found[1]), found[2]]));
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
    roomTints = roomTintsOf(svg);
    showRooms();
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

  // POSTs `body` to `path`; the state that follows is shown, and a refusal
  // told in `error` after `lead`. True when it went through.
  async function post(path, body, error, lead) {
    busy = true;
    updateButtons();
    try {
      const response = await fetch(path, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      const answer = await response.json();
      if (!response.ok) throw new Error(answer.error || response.statusText);
      error.hidden = true;
      showState(answer);
      return true;
    } catch (failure) {
      error.textContent = `${lead}: ${failure.message}`;
      error.hidden = false;
      return false;
    } finally {
      busy = false;
      updateButtons();
    }
  }

  const send = (command) =>
    post("api/command", { command }, $("command-error"), "The command did not go through");

  $("clean-rooms").addEventListener("click", async () => {
    if (await post("api/clean-rooms", { rooms: picked }, $("rooms-error"), "The rooms are not cleaned")) {
      picked = [];
      showRooms();
    }
  });

  async function renameRoom(id, item) {
    const input = item.querySelector("input[type=text]");
    const done = await post("api/room-name", { id, name: input.value },
      item.querySelector(".room-error"), "Not renamed");
    if (done) input.value = "";
  }

  // The last jobs, newest first: when each started, how long it took, its
  // rooms, the area and share cleaned and how it ended.
  const endings = { done: "Done", stopped: "Stopped", failed: "Failed" };

  function historyRow(job) {
    const row = document.createElement("tr");
    const rooms = job.rooms?.length ? job.rooms.map((room) => `${room.name} ${room.cleaned} %`).join(", ")
      : "Whole floor";
    let ending = endings[job.ending] ?? job.ending;
    if (job.reason) ending += `: ${job.reason}`;
    if (job.charges > 0) ending += ` (charged ${job.charges} ${job.charges === 1 ? "time" : "times"})`;
    const cells = [[new Date(job.started).toLocaleString(), "when"], [duration(job.seconds), "number"],
      [rooms, ""], [`${area(job.area_m2)} m²`, "number"], [`${job.cleaned} %`, "number"], [ending, ""]];
    // Each cell names its column, for a phone that shows a job as a card.
    const columns = Array.from($("history").tHead.rows[0].cells, (heading) => heading.textContent);
    cells.forEach(([text, kind], column) => {
      const cell = document.createElement("td");
      cell.textContent = text;
      cell.dataset.label = columns[column];
      if (kind) cell.className = kind;
      row.append(cell);
    });
    if (job.summary) row.title = job.summary;
    return row;
  }

  async function showHistory() {
    try {
      const response = await fetch("api/history");
      if (!response.ok) return;
      const jobs = await response.json();
      $("history").tBodies[0].replaceChildren(...jobs.slice(-10).reverse().map(historyRow));
      $("history-section").hidden = jobs.length === 0;
    } catch {
      // The list stays as it was; the next job's end asks again.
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
  showHistory();
  connect();
})();
