// rvc-web's login form: the token goes to the program in a POST body, never
// in the address, and the page that asked for it opens again. MIT licence.
"use strict";

(() => {
  const form = document.getElementById("login");
  const field = document.getElementById("token");
  const error = document.getElementById("login-error");

  // What went wrong, in words, beside the field.
  function refuse(words) {
    error.textContent = words;
    error.hidden = false;
    field.setAttribute("aria-invalid", "true");
    field.focus();
  }

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    let response;
    try {
      response = await fetch("/login", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ token: field.value }),
      });
    } catch {
      refuse("The robot's program does not answer. Try again in a moment.");
      return;
    }
    if (response.status === 401) {
      refuse("That is not this robot's token. Check it and try again.");
    } else if (!response.ok) {
      refuse(`The robot's program refused the login (${response.status}). Try again.`);
    } else if (location.pathname === "/login") {
      // The page that asked for the token, or the robot's page from /login.
      location.replace("/");
    } else {
      location.reload();
    }
  });
  field.addEventListener("input", () => {
    error.hidden = true;
    field.removeAttribute("aria-invalid");
  });
})();
