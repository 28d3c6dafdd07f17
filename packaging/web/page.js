// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the game: it keeps the keys for the game, the player's choice of the
// browser's voice, the wait for a first key where the browser keeps audio locked, and
// what is said when the game cannot start or has ended.
"use strict";

const game = document.getElementById("game");
const speech = document.getElementById("speech");
const browserVoice = document.getElementById("browser-voice");

// The browser's own voice is off unless chosen, and the choice is kept; a browser that
// refuses storage keeps it for the session.
const voiceKey = "pivotrix.browser-voice";
try {
  browserVoice.checked = localStorage.getItem(voiceKey) === "on";
} catch (refused) {
  browserVoice.checked = false;
}
browserVoice.addEventListener("change", () => {
  try {
    localStorage.setItem(voiceKey, browserVoice.checked ? "on" : "off");
  } catch (refused) {
  }
  if (!browserVoice.checked && window.speechSynthesis) {
    speechSynthesis.cancel();
  }
});

// The game listens on the whole window: keys meant for the page's own controls (and Tab,
// which moves between them) stay the page's. This listener comes before the game's.
function keepForThePage(event) {
  if (event.key === "Tab" || (event.target !== game && event.target !== document.body)) {
    event.stopImmediatePropagation();
  } else if (event.key === " ") {
    event.preventDefault();  // no scrolling: Space is the game's
  }
}
window.addEventListener("keydown", keepForThePage, true);
window.addEventListener("keyup", keepForThePage, true);
window.addEventListener("keypress", keepForThePage, true);
game.focus();
document.addEventListener("click", (event) => {
  if (event.target !== browserVoice && !(event.target instanceof HTMLLabelElement)) {
    game.focus();
  }
});

// Where audio stays locked until the player acts, the game starts with the first key,
// so its intro is heard; that key goes to no screen.
function audioLocked() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) {
    return false;
  }
  const probe = new Context();
  const locked = probe.state !== "running";
  probe.close();
  return locked;
}
function waitForFirstKey() {
  Module.addRunDependency("first key");
  Module.orvelleSay("Press any key to start", true);
  window.addEventListener("keydown", function started(event) {
    if (event.key === "Tab" || event.target === browserVoice) {
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    window.removeEventListener("keydown", started, true);
    Module.removeRunDependency("first key");
  }, true);
}

var Module = {
  canvas: document.getElementById("canvas"),
  preRun: [() => { if (audioLocked()) waitForFirstKey(); }],
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onExit: () => {
    Module.orvelleSay("Pivotrix has ended. To play again, reload the page.", true);
  },
};

// Before the program, the page's voice is the live region alone.
if (typeof WebAssembly !== "object") {
  speech.textContent = ("Pivotrix cannot start: this browser does not run WebAssembly. " +
      "Please open the page in a current browser.");
} else {
  const program = document.createElement("script");
  program.src = "pivotrix.js";
  program.onerror = () => {
    speech.textContent = "Pivotrix cannot start: its program did not load.";
  };
  document.body.appendChild(program);
}
