// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, the event queue and the loop's side: the page's
// listeners only put events into the queue (event), and the program's loop
// in web_backend.cpp takes them one at a time (nextEvent), waiting on a
// promise while the queue is empty, so that the browser paints and takes
// input meanwhile. Beside it, what every part that takes keys asks: whether
// a key event is a held key's repeat. And the marks of the start-up on the
// page's timeline.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

// Event kinds, as web_backend.cpp reads them: the kind in the low three
// bits, the window's or button's id above.
var CLICK = 1, CLOSE = 2, REPAINT = 3, OK = 4, CANCEL = 5, ICONS = 6;

var queue = [];
var waitedOnce = false;
var wake = null;

// Keys down now, by their code, and the keydown events that came while
// their key was already down: a held key's repeats. WebDriver and some
// systems send them without the repeat flag; Windows tells them by the
// key's previous state, as this does.
var keysDown = {};
var heldKeyEvents = new WeakSet();

function held(ev) { return ev.repeat || heldKeyEvents.has(ev); }

// Keeps track of the keys held: first of the page's key listeners, so that
// the others can ask `held`.
function setUpKeys() {
  // The physical key, or what it types where the event does not say.
  function keyOf(ev) { return ev.code || ev.key; }
  document.addEventListener('keydown', function (ev) {
    if (keysDown[keyOf(ev)]) heldKeyEvents.add(ev);
    keysDown[keyOf(ev)] = true;
  }, true);
  document.addEventListener('keyup', function (ev) { delete keysDown[keyOf(ev)]; }, true);
  // Keys released while the page had no keyboard are not seen.
  window.addEventListener('blur', function () { keysDown = {}; });
}

function event(kind, id) {
  queue.push(id * 8 + kind);
  if (wake) {
    var w = wake;
    wake = null;
    w();
  }
}

// A repaint last in the queue covers the whole window: a second one right
// behind it would change nothing (a resize by the mouse makes many).
function repaintLater(form) {
  var code = form.id * 8 + REPAINT;
  if (queue[queue.length - 1] !== code) event(REPAINT, form.id);
}

function nextEvent() {
  if (!waitedOnce) {
    waitedOnce = true;
    mark('waiting');
  }
  // What the program drew before it waits is described once the browser
  // has shown it.
  describeLater();
  if (queue.length) return Promise.resolve(queue.shift());
  return new Promise(function (resolve) {
    wake = function () { resolve(queue.shift()); };
  });
}

// `task` once the next frame has been painted (the window's first, where
// the name says so): after the frame's animation callbacks comes its
// paint, and a message posted there runs after it (a timer would be
// clamped).
function afterFirstPaint(task) {
  requestAnimationFrame(function () {
    var channel = new MessageChannel();
    channel.port1.onmessage = function () { task(); };
    channel.port2.postMessage(0);
  });
}

// Marks of the start-up on the page's timeline (performance.mark), for
// profiles: "linedraw:instantiated", ":main", ":shown", ":waiting",
// ":painted". Cheap, and nothing reads them but a profiler.
function mark(name) {
  if (window.performance && performance.mark) performance.mark('linedraw:' + name);
}
