// SPDX-License-Identifier: GPL-3.0-or-later
// The page's voice, run before the program (--pre-js). The page holds an element with the
// id "speech", a live region (aria-live="assertive") that the player's screen reader reads,
// and may hold a checkbox with the id "browser-voice": while it is ticked, the browser's
// own voice speaks too.
//
// A live region never cuts off: its texts queue in the screen reader, so each is put in
// whole. A screen reader drops an insertion equal to the one before it, so a repeat toggles
// a trailing no-break space. The browser's voice cuts off as the game asks.
Module.orvelleSay = (text, interrupt, language) => {
  const region = document.getElementById("speech");
  if (region) {
    const previous = region.textContent;
    const repeat = previous === text || previous === text + "\u00a0";
    region.textContent = repeat && !previous.endsWith("\u00a0") ? text + "\u00a0" : text;
  }
  const choice = document.getElementById("browser-voice");
  if (choice && choice.checked && window.speechSynthesis) {
    if (interrupt) {
      speechSynthesis.cancel();
    }
    const utterance = new SpeechSynthesisUtterance(text);
    utterance.lang = language || "en";
    speechSynthesis.speak(utterance);
  }
};

Module.orvelleCancel = () => {
  const choice = document.getElementById("browser-voice");
  if (choice && choice.checked && window.speechSynthesis) {
    speechSynthesis.cancel();
  }
};
