// rvc-web's login form: the token goes to the program in a POST body, never
// in the address, and the page that asked for it opens again. MIT licence.
"use strict";

(() => {
  const form = document.getElementById("login");
  const error = document.getElementById("login-error");
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const token = document.getElementById("token").value;
    try {
      const response = await fetch("/login", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ token }),
      });
      if (!response.ok) throw new Error((await response.json()).error || response.statusText);
      // The page that asked for the token, or the robot's page from /login.
      if (location.pathname === "/login") location.replace("/");
      else location.reload();
    } catch (failure) {
      error.textContent = "Not logged in: " + failure.message;
      error.hidden = false;
    }
  });
})();
