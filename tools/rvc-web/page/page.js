// rvc-web's page: the robot's state, map and devices from the program's
// Server-Sent Events, and its commands as JSON POSTs. MIT licence.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const buttons = Array.from(document.querySelectorAll("button[data-command]"));
  // Milliseconds before a stream the server refused (too many viewers) is tried again.
  const refusedRetry = 5000;
  let state = null;
  let connected = false;
  let busy = false;
  // The object URL each picture shows, by the image's id.
  const shownUrls = new Map();
  let source = null;

  // Which command makes sense in which state.
  const allowed = {
    start: (s) => s.state === "docked" || s.state === "idle" || s.state === "paused",
    stop: (s) => s.state === "cleaning" || s.state === "paused",
    return_to_base: (s) => s.power === "ON",
    power_on: (s) => s.power === "OFF",
    power_off: (s) => s.power === "ON",
  };

  function updateButtons() {
    for (const button of buttons) {
      const fits = allowed[button.dataset.command];
      button.disabled = !connected || busy || state === null || !fits(state);
    }
  }

  function showState(next) {
    state = next;
    $("state").textContent = next.state;
    document.body.dataset.state = next.state;
    $("power").textContent = next.power === "ON" ? "on" : "off";
    $("cleaned").textContent = next.cleaned + " %";
    $("suction").textContent = next.suction > 0 ? String(next.suction) : "off";
    $("dust").textContent = next.dust ? "found" : "none";
    $("strategy").textContent = next.strategy || "wall";
    $("failure").textContent = next.failure || "";
    $("failure").hidden = !next.failure;
    updateButtons();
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

  function showConnection(ok, why) {
    connected = ok;
    const banner = $("connection");
    banner.textContent = ok ? "" : why;
    banner.hidden = ok;
    document.body.classList.toggle("offline", !ok);
    updateButtons();
  }

  function connect() {
    source = new EventSource("events");
    source.onopen = () => showConnection(true, "");
    source.addEventListener("state", (event) => showState(JSON.parse(event.data)));
    source.addEventListener("map", (event) => showMap(event.data));
    source.addEventListener("own-map", (event) => showOwnMap(event.data));
    source.addEventListener("devices", (event) => showDevices(JSON.parse(event.data)));
    source.onerror = () => {
      if (source.readyState === EventSource.CLOSED) {
        // Refused outright (too many viewers, or the token): the browser
        // does not try again by itself.
        showConnection(false, "The robot does not answer this page now; trying again shortly.");
        setTimeout(connect, refusedRetry);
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
  // One of several robots: its page is /robots/ID/, and the list is at /.
  const named = /^\/robots\/([A-Za-z0-9_-]+)\/$/.exec(location.pathname);
  if (named) {
    $("robot").textContent = named[1];
    $("robot").hidden = false;
    $("all-robots").hidden = false;
    document.title = named[1] + ": robot vacuum";
  }
  connect();
})();
