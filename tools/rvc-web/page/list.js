// The list of several robots keeps itself up to date: what each one does,
// asked for every 2 s, with a colour for its state, a name a person gives it,
// and buttons that start them all or send them all home. MIT licence.
"use strict";

(() => {
  const period = 2000;
  const list = document.getElementById("robots");
  const banner = document.getElementById("connection");
  // Which robots a fleet command reaches: those whose page would enable it.
  const fleetCommands = [
    { command: "start", label: "Start all", fits: (r) => ["docked", "idle", "paused"].includes(r.state) },
    { command: "return_to_base", label: "Send all home",
      fits: (r) => ["idle", "cleaning", "paused"].includes(r.state) },
  ];
  let robots = [];
  // The robot whose name is being typed keeps its field while the list updates.
  let editing = null;

  const post = (path, body) => fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });

  function nameForm(robot) {
    const form = document.createElement("form");
    const field = document.createElement("input");
    field.value = robot.name;
    field.maxLength = 40;
    field.setAttribute("aria-label", `Name of ${robot.id}`);
    field.addEventListener("focus", () => { editing = robot.id; });
    field.addEventListener("blur", () => { editing = null; });
    const button = document.createElement("button");
    button.type = "submit";
    button.textContent = "Rename";
    form.append(field, button);
    form.addEventListener("submit", async (event) => {
      event.preventDefault();
      editing = null;
      const response = await post(`/robots/${robot.id}/api/name`, { name: field.value }).catch(() => null);
      if (!response?.ok) field.setCustomValidity("Not renamed: at most 40 letters, on one line.");
      else field.setCustomValidity("");
      field.reportValidity();
      refresh(false);
    });
    return form;
  }

  function item(robot) {
    const entry = document.createElement("li");
    entry.dataset.state = robot.state;
    entry.dataset.id = robot.id;
    const link = document.createElement("a");
    link.href = `/robots/${robot.id}/`;
    link.className = "robot-name";
    link.textContent = robot.name;
    const state = document.createElement("span");
    state.className = "robot-state";
    state.textContent = `${robot.state}, ${robot.cleaned} % of the floor cleaned`;
    entry.append(link, state, nameForm(robot));
    return entry;
  }

  function show(next) {
    robots = next;
    if (editing !== null) return;
    list.replaceChildren(...robots.map(item));
    for (const { command, button, fits } of fleetButtons) {
      button.disabled = !robots.some(fits);
      button.dataset.command = command;
    }
  }

  async function refresh(again = true) {
    try {
      const response = await fetch("/api/robots");
      if (!response.ok) throw new Error(response.statusText);
      show(await response.json());
      banner.hidden = true;
      list.classList.remove("stale");
    } catch {
      banner.textContent = "Connection to the robots lost; what they do may have changed.";
      banner.hidden = false;
      list.classList.add("stale");
    }
    if (again) setTimeout(refresh, period);
  }

  const bar = document.createElement("div");
  bar.className = "fleet-buttons";
  const fleetButtons = fleetCommands.map(({ command, label, fits }) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.addEventListener("click", async () => {
      await Promise.all(robots.filter(fits).map((robot) =>
        post(`/robots/${robot.id}/api/command`, { command }).catch(() => null)));
      refresh(false);
    });
    bar.append(button);
    return { command, button, fits };
  });
  list.before(bar);
  refresh();
})();
