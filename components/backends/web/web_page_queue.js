// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, the event queue: the page's listeners only put events
// into the queue (event), and the queue hands them to the program
// (web_backend.cpp's web_event) one at a time, each run to its end before
// the next, once the program listens; between them the browser paints and
// takes input. Beside it, what every part that takes keys asks: whether
// a key event is a held key's repeat. And the marks of the start-up on the
// page's timeline.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

// Event kinds, as web_backend.cpp reads them: the kind in the low three
// bits, the window's or button's id above.
var CLICK = 1, CLOSE = 2, REPAINT = 3, OK = 4, CANCEL = 5, ICONS = 6;

var queue = [];
var listening = false;
var handing = false;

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
  handOn();
}

// The queued events to the program, one at a time, each run to its end
// before the next: one that comes while the program runs (a page call that
// fires a listener) waits for the one before it. A fault of the program
// ends it, and the events left are dropped.
function handOn() {
  if (!listening || handing) return;
  handing = true;
  try {
    while (queue.length && document.body.dataset['state'] !== 'ended')
      Module['_web_event'](queue.shift());
  } catch (error) {
    stoppedBy(error);
  } finally {
    handing = false;
  }
  // What the program drew is described once the browser has shown it.
  describeLater();
}

// A repaint last in the queue covers the whole window: a second one right
// behind it would change nothing (a resize by the mouse makes many).
function repaintLater(form) {
  var code = form.id * 8 + REPAINT;
  if (queue[queue.length - 1] !== code) event(REPAINT, form.id);
}

// The program has shown its window or its box, and returned to the
// browser: it takes its events from now on.
function listen() {
  if (!listening) {
    listening = true;
    mark('waiting');
    // After the call that asked for this has returned.
    Promise.resolve().then(handOn);
  }
  describeLater();
}

// main() has returned: the program has ended, unless it listens.
function started(status) {
  if (!listening) ended(status);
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
