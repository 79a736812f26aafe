// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, a window's controls: the push button, a real <button>
// whose clicks are the program's presses; the drawing area, a <canvas> on
// which each of the program's pixels is one write, wiped by a repaint; and
// the canvas's description for screen readers, which says what is drawn.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

var canvases = {};  // id -> {element, context, style, form}

function addButton(formId, left, top, width, height, caption) {
  var form = forms[formId];
  var id = nextId++;
  var b = element('button', 'push', form.client);
  b.type = 'button';
  b.textContent = caption;
  b.style.left = left + 'px';
  b.style.top = top + 'px';
  b.style.width = width + 'px';
  b.style.height = height + 'px';
  b.addEventListener('click', function () { event(CLICK, id); });
  b.addEventListener('keydown', function (ev) {
    // A held Enter presses once, as on Windows; the browser would press
    // again for each of its repeats. One held since before the button had
    // the focus (it answered the message box, say) presses nothing.
    if (ev.key === 'Enter' && held(ev)) ev.preventDefault();
    // The button is the window's one tab stop: Tab keeps the focus on it.
    if (ev.key === 'Tab') ev.preventDefault();
  });
  // The window's focused button keeps its focused edge while another
  // window, or the page's desktop, has the keyboard: only its focus mark
  // goes, as on Windows.
  b.addEventListener('focus', function () {
    form.focus = b;
    form.buttons.forEach(function (other) { other.classList.toggle('focused', other === b); });
  });
  form.buttons.push(b);
  return id;
}

function addCanvas(formId, left, top, width, height) {
  var form = forms[formId];
  var id = nextId++;
  var c = element('canvas', 'paintbox', form.client);
  // Named, and described by what is drawn on it (describe below).
  c.setAttribute('role', 'img');
  c.setAttribute('aria-label', 'Drawing area');
  var description = element('span', 'sr-only', form.client);
  description.id = 'canvas-' + id + '-description';
  description.textContent = NOTHING_DRAWN;
  c.setAttribute('aria-describedby', description.id);
  c.width = Math.max(width, 0);
  c.height = Math.max(height, 0);
  c.style.left = left + 'px';
  c.style.top = top + 'px';
  c.style.width = c.width + 'px';
  c.style.height = c.height + 'px';
  var record = {element: c, context: c.getContext('2d'), style: -1, form: form,
                description: description, drawn: null, described: true};
  // A canvas whose pixels the browser dropped shows the window's
  // background again: the line is gone, as after a repaint.
  // Given back, it is blank: the window system paints it again.
  c.addEventListener('contextlost', function () { repaintLater(form); });
  c.addEventListener('contextrestored', function () { repaintLater(form); });
  canvases[id] = record;
  form.canvases.push(record);
  return id;
}

function removeCanvas(id) {
  var record = canvases[id];
  if (!record) return;
  record.element.remove();
  record.description.remove();
  record.form.canvases.splice(record.form.canvases.indexOf(record), 1);
  delete canvases[id];
}

// One pixel, one write; false when there is nothing to write to.
function fillPixel(id, x, y, rgb) {
  var record = canvases[id];
  if (!record || !record.context || !record.element.isConnected) return 0;
  // While the browser has dropped the canvas's pixels, a write shows
  // nothing: the pixel cannot be shown, and that is said.
  if (record.context.isContextLost && record.context.isContextLost()) return 0;
  if (record.style !== rgb) {
    record.style = rgb;
    record.context.fillStyle = cssColour(rgb);
  }
  record.context.fillRect(x, y, 1, 1);
  noteDrawn(record, x, y, rgb);
  return 1;
}

// -- What a canvas shows, for its description --

var NOTHING_DRAWN = 'Nothing is drawn.';
var undescribed = [];
var describing = false;

// Described after the frame that shows the press's pixels, so that the
// description's change is no work of that frame.
function describeLater() {
  if (!undescribed.length || describing) return;
  describing = true;
  afterFirstPaint(function () {
    describing = false;
    describeAll();
  });
}

// The pixels written since the canvas was last painted over: which, the
// first and the last, and their colour. The description is written once
// the program has handled the event and the browser has shown the pixels
// (describeAll), once for all the writes of a press.
function noteDrawn(record, x, y, rgb) {
  var d = record.drawn;
  if (!d) d = record.drawn = {pixels: new Set(), first: [x, y], last: null, colour: rgb,
                              mixed: false};
  d.pixels.add(y * 65536 + x);
  d.last = [x, y];
  if (rgb !== d.colour) d.mixed = true;
  if (record.described) {
    record.described = false;
    undescribed.push(record);
  }
}

// The program's colours are 0x00BBGGRR, as Windows keeps them.
function cssColour(rgb) {
  var hex = ((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)).toString(16);
  return '#' + ('000000' + hex).slice(-6);
}

function colourName(rgb) {
  if (rgb === 0) return 'black';
  if (rgb === 0xFFFFFF) return 'white';
  return cssColour(rgb);
}

function describe(record) {
  var d = record.drawn, text = NOTHING_DRAWN;
  if (d) {
    var x0 = d.first[0], y0 = d.first[1], x1 = d.last[0], y1 = d.last[1];
    var colour = d.mixed ? '' : colourName(d.colour) + ' ';
    // As many pixels as a straight line between the first and the last
    // has, one a step: that line.
    var line = d.pixels.size === Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)) + 1;
    text = line && d.pixels.size > 1
        ? 'A ' + colour + 'line is drawn, from (' + x0 + ', ' + y0 + ') to (' + x1 + ', ' +
              y1 + ').'
        : d.pixels.size + ' ' + colour + (d.pixels.size === 1 ? 'pixel is' : 'pixels are') +
              ' drawn.';
  }
  if (record.description.textContent !== text) record.description.textContent = text;
  record.described = true;
}

function describeAll() {
  var records = undescribed;
  undescribed = [];
  records.forEach(function (record) { if (record.element.isConnected) describe(record); });
}

// The window system paints the client area with the window's background:
// whatever was drawn on it is gone.
function repaint(id) {
  var form = forms[id];
  if (!form) return;
  form.canvases.forEach(function (record) {
    if (record.context) record.context.clearRect(0, 0, record.element.width, record.element.height);
    record.drawn = null;
    describe(record);
  });
}

// A button held down by Space or a pointer looks pressed, as on Windows,
// in every browser: Firefox does not make a button :active for a key, and
// no browser makes it :active again when the pointer comes back onto it
// still held.
function setUpButtons() {
  function isPush(target) { return target.classList && target.classList.contains('push'); }
  document.addEventListener('keydown', function (ev) {
    if (ev.key === ' ' && isPush(ev.target)) ev.target.classList.add('pressed');
  });
  function unpress(ev) {
    if (ev.target.classList) ev.target.classList.remove('pressed');
  }
  document.addEventListener('keyup', function (ev) {
    if (ev.key !== ' ') return;
    // Space let go while Alt is down is a system key on Windows, not the
    // button's release: the button stays pressed, and the next Space's
    // release presses it, once.
    if (ev.altKey && isPush(ev.target)) {
      ev.preventDefault();
      return;
    }
    unpress(ev);
  });
  document.addEventListener('focusout', unpress);
  // A pointer: pressed while it is on the button it went down on, raised
  // while it is off it.
  var held = null;
  document.addEventListener('pointerdown', function (ev) {
    if (ev.button !== 0 || !isPush(ev.target)) return;
    held = ev.target;
    held.classList.add('pressed');
  });
  document.addEventListener('pointerover', function (ev) {
    if (held && ev.target === held) held.classList.add('pressed');
  });
  document.addEventListener('pointerout', function (ev) {
    if (held && ev.target === held) held.classList.remove('pressed');
  });
  function release() {
    if (held) held.classList.remove('pressed');
    held = null;
  }
  document.addEventListener('pointerup', release);
  document.addEventListener('pointercancel', release);
}
