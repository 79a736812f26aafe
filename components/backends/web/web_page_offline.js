// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, the page kept for offline use: its service worker
// (PROGRAM.sw.js, which the build writes beside the page: web_worker.js) is
// registered once the window has been painted and the browser is idle, so
// that it costs the start nothing. The worker keeps the build's files; a
// second visit starts without the server.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

var workerAsked = false;

function keepOffline() {
  if (workerAsked) return;
  workerAsked = true;
  // Only where a page may have one: a secure context (https, or localhost).
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  var register = function () {
    navigator.serviceWorker.register(programName() + '.sw.js').catch(function (error) {
      console.warn(programName() + ': not kept for offline use:', String(error));
    });
  };
  if (window.requestIdleCallback) requestIdleCallback(register, {'timeout': 2000});
  else setTimeout(register, 200);
}
