// The list of several robots keeps itself up to date: what each one does,
// asked for every 2 s. MIT licence.
"use strict";

(() => {
  const period = 2000;
  const list = document.getElementById("robots");
  const banner = document.getElementById("connection");

  function show(robots) {
    list.replaceChildren(
      ...robots.map((robot) => {
        const item = document.createElement("li");
        const link = document.createElement("a");
        link.href = `/robots/${robot.id}/`;
        link.textContent = robot.id;
        const state = document.createElement("span");
        state.textContent = `${robot.state}, ${robot.cleaned} % cleaned`;
        item.append(link, ": ", state);
        return item;
      }),
    );
  }

  async function refresh() {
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
    setTimeout(refresh, period);
  }
  setTimeout(refresh, period);
})();
