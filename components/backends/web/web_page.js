// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's side of the web back end (web_backend.cpp calls into it): the
// windows as elements, the listeners that fill the event queue, the message
// box, the program's resources and its end.
//
// Nothing here runs the program's logic: a listener only queues an event,
// and the queue hands each in turn to the program (web_event), once the
// program listens.
//
// The build minifies this script with the rest of the loader (Closure
// Compiler, advanced mode), which renames every property it sees defined
// here. So: the names other scripts share with this one (the page's head,
// and the tests, which put faults into the page's calls) are declared in
// web_page_externs.js; the keys the browser reads by name (an element's
// dataset, the options given to its calls) and those of a table looked up
// by a string are quoted, which it never renames.
var LinedrawPage = (function () {
  'use strict';

  // Event kinds, as web_backend.cpp reads them: the kind in the low three
  // bits, the window's or button's id above.
  var CLICK = 1, CLOSE = 2, REPAINT = 3, OK = 4, CANCEL = 5, ICONS = 6;
  // The frame around a window's client area, in CSS pixels.
  var BORDER = 4, CAPTION = 24, CAPTION_COARSE = 32;
  // How much of a caption bar a drag leaves on the page, across.
  var REACH = 48;
  var MIN_CLIENT_WIDTH = 120, MIN_CLIENT_HEIGHT = 0;

  var queue = [];
  var listening = false;
  var handing = false;
  var nextId = 1;
  var forms = {};     // id -> form record
  var activeForm = null;  // the window that last had the focus or a click
  var canvases = {};  // id -> {element, context, style, form}
  var icons = [];     // [{size, url}] of the program's icon
  var boxReturnFocus = null;
  // The program's file: the script's, or the page's where the script is
  // in the page (the build puts it there).
  var scriptName = typeof document !== 'undefined' && document.currentScript &&
                   document.currentScript.src ? document.currentScript.src
                 : typeof location !== 'undefined' ? location.pathname : '';
  var sectionBytes = new Uint8Array(0);
  // Keys down now, by their code, and the keydown events that came while
  // their key was already down: a held key's repeats. WebDriver and some
  // systems send them without the repeat flag; Windows tells them by the
  // key's previous state, as this does.
  var keysDown = {};
  var heldKeyEvents = new WeakSet();

  function held(ev) { return ev.repeat || heldKeyEvents.has(ev); }

  function event(kind, id) {
    queue.push(id * 8 + kind);
    handOn();
  }

  // The queued events to the program, one at a time, each run to its end
  // before the next: one that comes while the program runs (a page call
  // that fires a listener) waits for the one before it. A fault of the
  // program ends it, and the events left are dropped.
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

  // The drawing areas are described after the frame that shows the press's
  // pixels, so that the description's change is no work of that frame.
  function describeLater() {
    if (undescribed.length && !describing) {
      describing = true;
      afterFirstPaint(function () {
        describing = false;
        describeAll();
      });
    }
  }

  // main() has returned: the program has ended, unless it listens.
  function started(status) {
    if (!listening) ended(status);
  }

  // Where the windows are: the page's main landmark.
  function desktop() { return document.getElementById('desktop') || document.body; }

  function element(tag, className, parent) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }

  // ---- Windows ----

  function place(form) {
    var e = form.element;
    if (form.maximized) {
      e.style.left = '0px';
      e.style.top = '0px';
      var size = pageSize();
      setClientSize(form, Math.max(size.width - 2 * BORDER, MIN_CLIENT_WIDTH),
                    Math.max(size.height - 2 * BORDER - captionHeight(form), MIN_CLIENT_HEIGHT));
      return;
    }
    // Where the window was put, moved only as far as it takes to keep it on
    // a page smaller than that. Its size is known without asking the layout
    // (nothing is laid out for this before the window's first paint).
    var reach = edgeReach(), page = pageSize();
    var width = form.width + 2 * BORDER;
    var height = form.minimized ? captionHeight(form) + 2 * BORDER
                                : form.height + 2 * BORDER + captionHeight(form);
    var left = Math.max(reach, Math.min(form.left, page.width - width - reach));
    var top = Math.max(0, Math.min(form.top, page.height - height - reach));
    e.style.left = left + 'px';
    e.style.top = top + 'px';
  }

  function setClientSize(form, width, height) {
    width = Math.max(Math.round(width), MIN_CLIENT_WIDTH);
    height = Math.max(Math.round(height), MIN_CLIENT_HEIGHT);
    if (width === form.width && height === form.height) return;
    form.width = width;
    form.height = height;
    form.client.style.width = width + 'px';
    form.client.style.height = height + 'px';
    form.element.style.width = (width + 2 * BORDER) + 'px';
    // A new size has the whole client area painted again.
    repaintLater(form);
  }

  function captionButton(parent, className, label, action) {
    var b = element('button', className, parent);
    b.type = 'button';
    b.tabIndex = -1;  // the form's own button is its one keyboard stop
    b.title = label;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', function (e) {
      e.stopPropagation();
      action();
    });
    return b;
  }

  function createForm(left, top, width, height, caption) {
    var id = nextId++;
    var e = element('div', 'window');
    e.hidden = true;
    e.setAttribute('role', 'region');
    e.setAttribute('aria-label', caption);
    var bar = element('div', 'caption', e);
    // The caption's icon opens the window menu, as on Windows.
    var menuButton = element('button', 'sysmenu', bar);
    menuButton.type = 'button';
    menuButton.tabIndex = -1;
    menuButton.title = 'Window menu';
    menuButton.setAttribute('aria-label', 'Window menu');
    menuButton.setAttribute('aria-haspopup', 'menu');
    menuButton.setAttribute('aria-expanded', 'false');
    var icon = element('img', 'icon', menuButton);
    icon.alt = '';
    icon.draggable = false;
    var title = element('span', 'title', bar);
    title.textContent = caption;
    var client = element('div', 'client', e);
    var form = {id: id, element: e, caption: bar, icon: icon, title: title, client: client,
                left: left,
                top: top, width: -1, height: -1, minimized: false, maximized: false,
                focus: null, buttons: [], canvases: [], dragging: null, menuButton: menuButton,
                menu: null, mode: null};
    // A click on the icon opens the menu, or closes it if it was open when
    // the button went down (an engine may have closed it already then, as
    // the focus left it).
    menuButton.addEventListener('pointerdown', function () {
      form.menuWasOpen = !!(form.menu && !form.menu.hidden);
    });
    menuButton.addEventListener('click', function (ev) {
      ev.stopPropagation();
      if (form.menuWasOpen) closeMenu(form, true);
      else openMenu(form, false);
      form.menuWasOpen = false;
    });
    // A double click on the icon closes the window, as on Windows.
    menuButton.addEventListener('dblclick', function (ev) {
      ev.stopPropagation();
      closeMenu(form, false);
      event(CLOSE, id);
    });
    // The caption's own context menu is the window menu.
    bar.addEventListener('contextmenu', function (ev) {
      ev.preventDefault();
      openMenu(form, false, ev.clientX, ev.clientY);
    });
    form.minimize = captionButton(bar, 'minimize', 'Minimise', function () {
      setMinimized(form, !form.minimized);
    });
    form.maximize = captionButton(bar, 'maximize', 'Maximise', function () {
      setMaximized(form, !form.maximized);
    });
    captionButton(bar, 'close', 'Close', function () { event(CLOSE, id); });
    ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'].forEach(function (edge) {
      var handle = element('div', 'edge', e);
      handle.dataset['edge'] = edge;
      dragWith(handle, form, function (start, dx, dy) {
        if (form.maximized || form.minimized) return;
        var w = start.width, h = start.height, x = start.left, y = start.top;
        if (edge.indexOf('e') >= 0) w += dx;
        if (edge.indexOf('s') >= 0) h += dy;
        if (edge.indexOf('w') >= 0) { w -= dx; x += Math.min(dx, start.width - MIN_CLIENT_WIDTH); }
        if (edge.indexOf('n') >= 0) {
          h -= dy;
          y += Math.min(dy, start.height - MIN_CLIENT_HEIGHT);
          // No higher than the page's top: the caption stays in reach.
          if (y < 0) { h += y; y = 0; }
        }
        setClientSize(form, w, h);
        form.left = x;
        form.top = y;
        e.style.left = x + 'px';
        e.style.top = y + 'px';
      });
    });
    dragWith(bar, form, function (start, dx, dy) {
      if (form.maximized) return;
      form.left = reachableLeft(form, start.left + dx);
      form.top = reachableTop(form, start.top + dy);
      e.style.left = form.left + 'px';
      e.style.top = form.top + 'px';
    });
    bar.addEventListener('dblclick', function (ev) {
      if (ev.target === bar || ev.target === title) setMaximized(form, !form.maximized);
    });
    e.addEventListener('pointerdown', function () { activeForm = form; });
    e.addEventListener('focusin', function () { activeForm = form; });
    // The form's button keeps the keyboard focus: a click elsewhere on the
    // window does not take it away, as on Windows, where the button is the
    // only control that can have it.
    e.addEventListener('mousedown', function (ev) {
      if (!ev.target.classList.contains('push')) ev.preventDefault();
    });
    setClientSize(form, width, height);
    // Built off the page: showForm puts it there, all of it in one insertion.
    forms[id] = form;
    return id;
  }

  // Drags by a pointer (mouse, pen or finger): `move(start, dx, dy)` with
  // the window's client size and place when the drag began. A window is
  // moved or sized by one pointer at a time, as Windows runs one move or
  // size loop: another pointer that comes down meanwhile, on this handle
  // or another of the window's, is ignored until that one is lifted.
  function dragWith(handle, form, move) {
    handle.addEventListener('pointerdown', function (ev) {
      if (ev.button !== 0 || ev.target.closest('button')) return;
      ev.preventDefault();
      if (form.dragging !== null) return;
      var id = ev.pointerId;
      form.dragging = id;
      var start = {x: ev.clientX, y: ev.clientY, width: form.width, height: form.height,
                   left: parseFloat(form.element.style.left) || 0,
                   top: parseFloat(form.element.style.top) || 0};
      handle.setPointerCapture(id);
      function onMove(m) {
        if (m.pointerId === id) move(start, m.clientX - start.x, m.clientY - start.y);
      }
      function onUp(u) {
        if (u.pointerId !== id) return;
        form.dragging = null;
        handle.removeEventListener('pointermove', onMove);
        handle.removeEventListener('pointerup', onUp);
        handle.removeEventListener('pointercancel', onUp);
        handle.removeEventListener('lostpointercapture', onUp);
      }
      handle.addEventListener('pointermove', onMove);
      handle.addEventListener('pointerup', onUp);
      handle.addEventListener('pointercancel', onUp);
      handle.addEventListener('lostpointercapture', onUp);
    });
  }

  // Where a window may be put by a drag: its caption bar stays where a
  // pointer can take it again, all of its height on the page and REACH
  // pixels of its title (the part that drags) at the least, as Windows
  // keeps a caption on the screen.
  function reachableLeft(form, left) {
    var from = form.title.offsetLeft, to = from + form.title.offsetWidth;
    return Math.max(REACH - to, Math.min(left, pageSize().width - REACH - from));
  }
  function reachableTop(form, top) {
    return Math.max(0, Math.min(top, pageSize().height - BORDER - captionHeight(form)));
  }

  // How far the resize edges reach out past the frame: for a finger they
  // do (the page's style), and the window is kept that far inside the page.
  function edgeReach() { return coarse() ? 12 : 0; }

  // The caption bar's height: taller for a finger (the page's style, which
  // this follows, so that no layout is asked for it).
  function captionHeight() { return coarse() ? CAPTION_COARSE : CAPTION; }

  function coarse() {
    return !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  }

  // The page's size; read again after each resize. The first read is made
  // before the window is put on the page, while there is next to nothing to
  // lay out.
  var pageSizeKnown = null;
  function pageSize() {
    if (!pageSizeKnown) pageSizeKnown = {width: window.innerWidth, height: window.innerHeight};
    return pageSizeKnown;
  }

  function setMinimized(form, minimized) {
    if (form.minimized === minimized) return;
    form.minimized = minimized;
    form.element.classList.toggle('minimized', minimized);
    form.minimize.title = minimized ? 'Restore' : 'Minimise';
    form.minimize.setAttribute('aria-label', form.minimize.title);
    if (minimized) {
      form.focus = document.activeElement && form.element.contains(document.activeElement)
                       ? document.activeElement : form.focus;
      activeForm = form;
    } else {
      // Shown again: the window system paints the client area anew, and the
      // control that had the focus gets it back.
      repaintLater(form);
      if (form.focus) form.focus.focus();
    }
    place(form);
  }

  function setMaximized(form, maximized) {
    if (form.minimized) setMinimized(form, false);
    if (form.maximized === maximized) return;
    form.maximized = maximized;
    form.element.classList.toggle('maximized', maximized);
    form.maximize.title = maximized ? 'Restore' : 'Maximise';
    form.maximize.setAttribute('aria-label', form.maximize.title);
    if (maximized) {
      form.restore = {left: form.left, top: form.top, width: form.width, height: form.height};
    } else {
      form.left = form.restore.left;
      form.top = form.restore.top;
      setClientSize(form, form.restore.width, form.restore.height);
    }
    place(form);
  }

  // A screen narrower than the window (a phone's): the page is laid out as
  // wide as the window needs, and the browser scales it to the screen, so
  // that all of the window is in sight. Desktop browsers ignore this.
  function fitViewport(form) {
    var meta = document.querySelector('meta[name="viewport"]');
    var sw = window.screen && screen.width, sh = window.screen && screen.height;
    if (!meta || !sw || !sh) return;
    var margin = Math.max(edgeReach(), BORDER);
    var width = form.width + 2 * BORDER + 2 * margin;
    var height = form.height + 2 * BORDER + CAPTION + 2 * margin;
    var needed = Math.ceil(Math.max(width, height * sw / sh));
    if (needed > sw) meta.setAttribute('content', 'width=' + needed);
  }

  // The window on the page: placed (from sizes known here: no layout is
  // forced), inserted with all its parts at once, its button focused
  // without a scroll (which would lay it out). The first layout is the
  // first frame's.
  function showForm(id) {
    var form = forms[id];
    if (!form) return;
    fitViewport(form);
    form.element.hidden = false;
    place(form);
    if (!form.element.isConnected) desktop().appendChild(form.element);
    if (form.buttons.length) {
      form.focus = form.buttons[0];
      form.buttons[0].focus({'preventScroll': true});
    }
    document.body.dataset['state'] = 'running';
    mark('shown');
    askForPageIcons();
    if (!firstPaintSeen) {
      firstPaintSeen = true;
      afterFirstPaint(function () { mark('painted'); });
    }
  }

  var firstPaintSeen = false;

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

  function destroyForm(id) {
    var form = forms[id];
    if (!form) return;
    form.mode = null;
    if (form.menu) form.menu.remove();
    form.element.remove();
    delete forms[id];
  }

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
    b.addEventListener('focus', function () { form.focus = b; });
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

  // ---- What a canvas shows, for its description ----

  var NOTHING_DRAWN = 'Nothing is drawn.';
  var undescribed = [];
  var describing = false;

  // The pixels written since the canvas was last painted over: which, the
  // first and the last, and their colour. The description is written once
  // the program next waits and the browser has shown the pixels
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


  // ---- The window menu ----
  //
  // Windows' system menu: the caption's icon, Alt+Space or the caption's
  // context menu open it; Up, Down, Home, End and the underlined letters
  // choose, Enter does, Escape, Tab and Alt close it. Move and Size then
  // take the arrow keys until Enter (or Escape, which puts the window back).

  var MENU = [
    {command: 'restore', label: 'Restore', key: 'r', glyph: '\u2750'},
    {command: 'move', label: 'Move', key: 'm', glyph: ''},
    {command: 'size', label: 'Size', key: 's', glyph: ''},
    {command: 'minimize', label: 'Minimise', key: 'n', glyph: '\u2013'},
    {command: 'maximize', label: 'Maximise', key: 'x', glyph: '\u25A1'},
    null,
    {command: 'close', label: 'Close', key: 'c', glyph: '\u2715'}
  ];
  // How far an arrow key moves the window or an edge of it.
  var KEY_STEP = 8;

  function buildMenu(form) {
    var list = element('div', 'sysmenu-list', desktop());
    list.hidden = true;
    list.setAttribute('role', 'menu');
    list.setAttribute('aria-label', form.element.getAttribute('aria-label'));
    MENU.forEach(function (item) {
      if (!item) {
        element('div', null, list).setAttribute('role', 'separator');
        return;
      }
      var entry = element('div', null, list);
      entry.setAttribute('role', 'menuitem');
      entry.tabIndex = -1;
      entry.dataset['command'] = item.command;
      entry.dataset['glyph'] = item.glyph;
      entry.setAttribute('aria-keyshortcuts', item.key.toUpperCase());
      // Its name is its label, without the glyph and the underline's break.
      entry.setAttribute('aria-label', item.label);
      // The letter that chooses it, underlined.
      var at = item.label.toLowerCase().indexOf(item.key);
      entry.appendChild(document.createTextNode(item.label.substring(0, at)));
      element('u', null, entry).textContent = item.label.charAt(at);
      entry.appendChild(document.createTextNode(item.label.substring(at + 1)));
      entry.addEventListener('click', function (ev) {
        ev.stopPropagation();
        choose(form, entry);
      });
      entry.addEventListener('pointermove', function () {
        if (document.activeElement !== entry) entry.focus();
      });
    });
    list.addEventListener('keydown', function (ev) { menuKey(form, ev); });
    list.addEventListener('mousedown', function (ev) { ev.preventDefault(); });
    // The focus gone elsewhere (a click off it, another window): closed;
    // where it went to nothing, it comes back to the window's control.
    list.addEventListener('focusout', function (ev) {
      if (!list.hidden && !(ev.relatedTarget && list.contains(ev.relatedTarget)))
        closeMenu(form, !ev.relatedTarget);
    });
    return list;
  }

  function enabled(form, command) {
    switch (command) {
      case 'restore': return form.minimized || form.maximized;
      case 'move': return !form.maximized;
      case 'size': return !form.maximized && !form.minimized;
      case 'minimize': return !form.minimized;
      case 'maximize': return !form.maximized;
      default: return true;
    }
  }

  function entries(form) {
    return Array.prototype.slice.call(form.menu.querySelectorAll('[role="menuitem"]'));
  }

  // Opens the menu under the icon (or at x, y) with its first item that can
  // be chosen focused.
  function openMenu(form, byKeyboard, x, y) {
    if (box().open || form.mode) return;
    closeMenus();
    if (!form.menu) form.menu = buildMenu(form);
    var list = form.menu;
    entries(form).forEach(function (entry) {
      entry.setAttribute('aria-disabled', enabled(form, entry.dataset['command']) ? 'false' : 'true');
    });
    var focused = document.activeElement;
    form.menuReturn = focused && focused !== document.body && !list.contains(focused)
                          ? focused : null;
    list.hidden = false;
    var r = form.menuButton.getBoundingClientRect();
    var left = x === undefined ? r.left : x, top = y === undefined ? r.bottom + 4 : y;
    list.style.left = Math.max(0, Math.min(left, window.innerWidth - list.offsetWidth)) + 'px';
    list.style.top = Math.max(0, Math.min(top, window.innerHeight - list.offsetHeight)) + 'px';
    form.menuButton.setAttribute('aria-expanded', 'true');
    var first = entries(form).filter(function (entry) {
      return entry.getAttribute('aria-disabled') !== 'true';
    })[0];
    (first || list).focus();
    activeForm = form;
  }

  // Closes the menu; the focus goes back where it was if `refocus`.
  function closeMenu(form, refocus) {
    if (!form.menu || form.menu.hidden) return;
    form.menu.hidden = true;
    form.menuButton.setAttribute('aria-expanded', 'false');
    if (refocus) giveFocusBack(form);
  }

  function closeMenus() {
    Object.keys(forms).forEach(function (id) { closeMenu(forms[id], false); });
  }

  function giveFocusBack(form) {
    var to = form.menuReturn && form.menuReturn.isConnected ? form.menuReturn : form.focus;
    form.menuReturn = null;
    if (to && to.isConnected && to.getClientRects().length) to.focus();
    else if (document.activeElement && form.element.contains(document.activeElement) === false &&
             form.menu && form.menu.contains(document.activeElement))
      document.activeElement.blur();
  }

  function menuKey(form, ev) {
    if (held(ev)) { ev.preventDefault(); return; }
    var list = entries(form);
    var usable = list.filter(function (entry) {
      return entry.getAttribute('aria-disabled') !== 'true';
    });
    var at = usable.indexOf(document.activeElement);
    var key = ev.key;
    var handled = true;
    if (key === 'ArrowDown') {
      (usable[(at + 1) % usable.length] || usable[0]).focus();
    } else if (key === 'ArrowUp') {
      (usable[at <= 0 ? usable.length - 1 : at - 1]).focus();
    } else if (key === 'Home') {
      usable[0].focus();
    } else if (key === 'End') {
      usable[usable.length - 1].focus();
    } else if (key === 'Enter') {
      if (at >= 0) choose(form, usable[at]);
    } else if (key === 'Escape' || key === 'Tab' || key === 'Alt') {
      closeMenu(form, true);
    } else if (key.length === 1 && !ev.ctrlKey && !ev.metaKey) {
      var lower = key.toLowerCase();
      var item = list.filter(function (entry) {
        return entry.getAttribute('aria-keyshortcuts').toLowerCase() === lower;
      })[0];
      if (item && item.getAttribute('aria-disabled') !== 'true') choose(form, item);
    } else {
      handled = false;
    }
    if (handled) {
      ev.preventDefault();
      ev.stopPropagation();
    }
  }

  // The menu's item does what the caption's button or frame does.
  function choose(form, entry) {
    if (entry.getAttribute('aria-disabled') === 'true') return;
    var command = entry.dataset['command'];
    closeMenu(form, command !== 'move' && command !== 'size');
    switch (command) {
      case 'restore':
        if (form.minimized) setMinimized(form, false);
        else setMaximized(form, false);
        break;
      case 'minimize': setMinimized(form, true); break;
      case 'maximize': setMaximized(form, true); break;
      case 'close': event(CLOSE, form.id); break;
      case 'move': case 'size': startMode(form, command); break;
    }
  }

  function hint(text) {
    var h = document.getElementById('hint');
    if (h) h.textContent = text;
  }

  // Move or Size by the keyboard: the window takes the keys (keyMode) until
  // Enter, Escape or a click.
  function startMode(form, kind) {
    var e = form.element;
    form.mode = {kind: kind, x: null, y: null,
                 start: {left: form.left, top: form.top, width: form.width, height: form.height}};
    e.classList.add('moving');
    e.tabIndex = -1;
    e.focus({'preventScroll': true});
    hint((kind === 'move' ? 'Moving ' : 'Sizing ') + e.getAttribute('aria-label') +
         ': the arrow keys ' + (kind === 'move' ? 'move it' : 'move its edges') +
         ', Enter ends, Escape puts it back.');
  }

  function endMode(form, cancel) {
    var mode = form.mode;
    if (!mode) return;
    form.mode = null;
    if (cancel) {
      setClientSize(form, mode.start.width, mode.start.height);
      putAt(form, mode.start.left, mode.start.top);
    }
    form.element.classList.remove('moving');
    form.element.removeAttribute('tabindex');
    hint('');
    giveFocusBack(form);
  }

  function putAt(form, left, top) {
    form.left = left;
    form.top = top;
    form.element.style.left = left + 'px';
    form.element.style.top = top + 'px';
  }

  function keyMode(form, ev) {
    var mode = form.mode;
    var dx = {'ArrowLeft': -1, 'ArrowRight': 1}[ev.key] || 0;
    var dy = {'ArrowUp': -1, 'ArrowDown': 1}[ev.key] || 0;
    if (ev.key === 'Enter') {
      endMode(form, false);
    } else if (ev.key === 'Escape') {
      endMode(form, true);
    } else if (mode.kind === 'move' && (dx || dy)) {
      putAt(form, reachableLeft(form, form.left + dx * KEY_STEP),
            reachableTop(form, form.top + dy * KEY_STEP));
    } else if (dx || dy) {
      // As Windows sizes by the keys: the first arrow of a direction takes
      // that edge, the next ones move it.
      if (dx && !mode.x) {
        mode.x = dx < 0 ? 'w' : 'e';
      } else if (dy && !mode.y) {
        mode.y = dy < 0 ? 'n' : 's';
      } else if (dx) {
        var width = form.width + (mode.x === 'e' ? dx : -dx) * KEY_STEP;
        var right = form.left + form.width;
        setClientSize(form, width, form.height);
        if (mode.x === 'w') putAt(form, form.left + (right - form.left - form.width), form.top);
      } else {
        var height = form.height + (mode.y === 's' ? dy : -dy) * KEY_STEP;
        var bottom = form.top + form.height;
        if (mode.y === 'n') height = Math.min(height, bottom);
        setClientSize(form, form.width, height);
        if (mode.y === 'n') putAt(form, form.left, bottom - form.height);
      }
    }
  }

  // Keys for the page as a whole, before any element sees them: Alt+Space
  // opens the window menu; while a window is moved or sized by the keys it
  // takes them all.
  function pageKey(ev) {
    var moving = null;
    Object.keys(forms).forEach(function (id) { if (forms[id].mode) moving = forms[id]; });
    if (moving) {
      ev.preventDefault();
      ev.stopPropagation();
      if (ev.type === 'keydown' && !held(ev)) keyMode(moving, ev);
      return;
    }
    if (ev.type !== 'keydown' || !ev.altKey || ev.ctrlKey || ev.metaKey) return;
    if (ev.code !== 'Space' && ev.key !== ' ') return;
    if (box().open) return;
    var form = windowForKeys();
    if (!form) return;
    ev.preventDefault();
    ev.stopPropagation();
    openMenu(form, true);
  }

  // The window the keyboard is for: the one with the focus, else the one
  // last used, else the last made.
  function windowForKeys() {
    var ids = Object.keys(forms), focused = document.activeElement;
    for (var i = 0; i < ids.length; i++) {
      var f = forms[ids[i]];
      if (f.element.contains(focused) || (f.menu && f.menu.contains(focused))) return f;
    }
    if (activeForm && forms[activeForm.id] === activeForm) return activeForm;
    return ids.length ? forms[ids[ids.length - 1]] : null;
  }

  // ---- The message box ----

  function box() { return document.getElementById('MessageBox'); }

  // Whether the open box has yet to be answered: one answer a box.
  var boxWaiting = false;

  function openBox(title, text) {
    var d = box();
    closeMenus();
    boxWaiting = true;
    d.querySelector('.title').textContent = title;
    document.getElementById('MessageText').textContent = text;
    boxReturnFocus = document.activeElement;
    d.dataset['answered'] = '';
    if (!d.open) d.showModal();
    askForPageIcons();
    document.getElementById('MessageOK').focus();
  }

  // The box's answer, once. The box may be closed already: a box closed by
  // other means than its buttons or Escape (another script) answers Cancel
  // from its close event.
  function answer(kind) {
    var d = box();
    if (!boxWaiting) return;
    boxWaiting = false;
    d.dataset['answered'] = 'yes';
    event(kind, 0);
  }

  function closeBox() {
    var d = box();
    boxWaiting = false;
    if (d.open) d.close();
    if (boxReturnFocus && boxReturnFocus.isConnected && boxReturnFocus !== document.body)
      boxReturnFocus.focus();
    boxReturnFocus = null;
  }

  function setUpBox() {
    var d = box();
    document.getElementById('MessageOK').addEventListener('click', function () { answer(OK); });
    document.getElementById('MessageCancel').addEventListener('click', function () {
      answer(CANCEL);
    });
    // Escape is Cancel; the box stays up until the program closes it.
    // Enter presses the focused button (the browser's own), or OK when the
    // focus is on no button. A key held since before the box opened (the
    // Enter that pressed Button1, say) answers nothing.
    d.addEventListener('keydown', function (ev) {
      if (held(ev)) {
        ev.preventDefault();
      } else if (ev.key === 'Escape') {
        ev.preventDefault();
        answer(CANCEL);
      } else if (ev.key === 'Enter' && ev.target.tagName !== 'BUTTON') {
        ev.preventDefault();
        answer(OK);
      }
    });
    // A click on the box off its buttons, or on the page behind it, leaves
    // the focus on the box's button, as a click on a disabled window does.
    d.addEventListener('mousedown', function (ev) {
      if (ev.target.tagName !== 'BUTTON') ev.preventDefault();
    });
    d.addEventListener('cancel', function (ev) {
      ev.preventDefault();
      answer(CANCEL);
    });
    // Closed by the browser all the same: that is Cancel too.
    d.addEventListener('close', function () { answer(CANCEL); });
  }

  // ---- The program's icon ----

  // The images of MAINICON as the back end decoded them: [{width, height,
  // rgba}], the pixels in ImageData's order.
  // The program's icon: the caption's image (web_backend.cpp decodes only
  // that one on the way to the window) as a small PNG at once; the page's
  // icons, one PNG for each image, once the program has them decoded (it
  // is asked to after the window's first paint: askForPageIcons), encoded
  // by toBlob, which does not hold the page up.
  function setCaptionIcon(image) {
    icons = [{size: image.width, image: image, url: pngOf(image)}];
    Object.keys(forms).forEach(showIcon);
  }

  function setPageIcons(images) {
    var small = captionIcon();
    icons = images.map(function (im) {
      return {size: im.width, image: im,
              url: small && small.size === im.width ? small.url : null};
    });
    pageIcons(icons);
  }

  // Once the page has been painted, and then when the browser is idle, the
  // program is asked (an event of its queue) for the page's icons.
  var pageIconsAsked = false;
  function askForPageIcons() {
    if (pageIconsAsked) return;
    pageIconsAsked = true;
    afterFirstPaint(function () {
      var ask = function () { event(ICONS, 0); };
      if (window.requestIdleCallback) requestIdleCallback(ask, {'timeout': 500});
      else setTimeout(ask, 50);
    });
  }

  function imageCanvas(im) {
    var c = document.createElement('canvas');
    c.width = im.width;
    c.height = im.height;
    var ctx = c.getContext('2d');
    var image = ctx.createImageData(im.width, im.height);
    image.data.set(im.rgba);
    ctx.putImageData(image, 0, 0);
    return c;
  }

  function pngOf(im) { return imageCanvas(im).toDataURL('image/png'); }

  function pageIcons(list) {
    var head = document.head;
    head.querySelectorAll('link[rel="icon"]').forEach(function (l) { l.remove(); });
    list.forEach(function (icon) {
      var link = element('link', null, head);
      link.rel = 'icon';
      link.type = 'image/png';
      link.sizes = icon.size + 'x' + icon.size;
      if (icon.url) {
        link.href = icon.url;
        return;
      }
      imageCanvas(icon.image).toBlob(function (blob) {
        if (!blob) return;
        icon.url = URL.createObjectURL(blob);
        if (link.isConnected) link.href = icon.url;
      }, 'image/png');
    });
  }

  function captionIcon() {
    return icons.filter(function (i) { return i.size === 16; })[0] || icons[0];
  }

  // The caption bar's icon: the 16 x 16 image, else the first there is.
  function showIcon(id) {
    var small = captionIcon();
    if (small && small.url && forms[id]) forms[id].icon.src = small.url;
  }

  // ---- The program's start and end ----

  function programName() {
    var file = scriptName.replace(/[?#].*$/, '');
    file = file.substring(file.lastIndexOf('/') + 1);
    var dot = file.lastIndexOf('.');
    return dot > 0 ? file.substring(0, dot) : (file || 'linedraw');
  }

  function ended(status) {
    if (document.body.dataset['state'] === 'ended') return;
    Object.keys(forms).forEach(destroyForm);
    boxWaiting = false;
    if (box().open) box().close();
    document.body.dataset['exitStatus'] = String(status);
    document.body.dataset['state'] = 'ended';
    closeMenus();
    // The live region announces it.
    document.getElementById('status').textContent =
        programName() + ' ended with exit status ' + status + '.';
  }

  function failedToLoad(reason) {
    document.getElementById('status').textContent =
        programName() + ' could not be loaded: ' + reason;
    document.body.dataset['state'] = 'failed';
  }

  function setUpPage() {
    document.body.dataset['state'] = 'loading';
    setUpBox();
    // The physical key, or what it types where the event does not say.
    function keyOf(ev) { return ev.code || ev.key; }
    document.addEventListener('keydown', function (ev) {
      if (keysDown[keyOf(ev)]) heldKeyEvents.add(ev);
      keysDown[keyOf(ev)] = true;
    }, true);
    document.addEventListener('keyup', function (ev) { delete keysDown[keyOf(ev)]; }, true);
    // The window menu's keys and the keyboard's move and size (after the
    // listeners above, which keep track of keys held).
    document.addEventListener('keydown', pageKey, true);
    document.addEventListener('keyup', pageKey, true);
    // A click while a window is moved or sized by the keys ends that.
    document.addEventListener('pointerdown', function () {
      Object.keys(forms).forEach(function (id) { endMode(forms[id], false); });
    }, true);
    // A button held down by Space looks pressed, as on Windows, in every
    // browser: Firefox does not make a button :active for a key.
    document.addEventListener('keydown', function (ev) {
      if (ev.key === ' ' && ev.target.classList && ev.target.classList.contains('push'))
        ev.target.classList.add('pressed');
    });
    function unpress(ev) {
      if (ev.target.classList) ev.target.classList.remove('pressed');
    }
    document.addEventListener('keyup', function (ev) { if (ev.key === ' ') unpress(ev); });
    document.addEventListener('focusout', unpress);
    // Keys released while the page had no keyboard are not seen.
    window.addEventListener('blur', function () { keysDown = {}; });
    window.addEventListener('resize', function () {
      pageSizeKnown = null;
      closeMenus();
      Object.keys(forms).forEach(function (id) {
        if (!forms[id].element.hidden) place(forms[id]);
      });
    });
    // A page shown again after it was hidden (another tab, the browser's
    // window minimised) is the page's form of a window uncovered: its
    // windows are repainted.
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState !== 'visible') return;
      Object.keys(forms).forEach(function (id) { repaintLater(forms[id]); });
    });
  }

  return {
    createForm: function () {
      var id = createForm.apply(null, arguments);
      showIcon(id);
      return id;
    },
    destroyForm: destroyForm, showForm: showForm, addButton: addButton, addCanvas: addCanvas,
    removeCanvas: removeCanvas, fillPixel: fillPixel, repaint: repaint, openBox: openBox,
    closeBox: closeBox, listen: listen, started: started, setCaptionIcon: setCaptionIcon,
    setPageIcons: setPageIcons, programName: programName,
    resources: function () { return sectionBytes; },
    setResources: function (bytes) { sectionBytes = bytes; },
    ended: ended, failedToLoad: failedToLoad, setUpPage: setUpPage, mark: mark
  };
})();

// The program is started by the page once its module is ready (below), so
// that the end of main() is seen even when it returns after waiting.
Module['noInitialRun'] = true;

// The module is instantiated here rather than by the loader, to keep it: its
// custom section "linedraw_rsrc" holds the program's resources, as the
// native executable's ELF section does.
Module['instantiateWasm'] = function (imports, receive) {
  var url = wasmBinaryFile;
  function done(result) {
    LinedrawPage.mark('instantiated');
    var sections = WebAssembly.Module.customSections(result.module, 'linedraw_rsrc');
    LinedrawPage.setResources(sections.length ? new Uint8Array(sections[0]) : new Uint8Array(0));
    receive(result.instance, result.module);
  }
  function fromBytes() {
    return fetch(url, {'credentials': 'same-origin'}).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status + ' for ' + url);
      return response.arrayBuffer();
    }).then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
  }
  function fromModule(module) {
    return WebAssembly.instantiate(module, imports).then(function (instance) {
      return {module: module, instance: instance};
    });
  }
  // The page's head started compiling the module (web_shell.html); should
  // that have failed (a server that does not say application/wasm, say),
  // the bytes are fetched again and compiled here.
  var early = typeof linedrawModule === 'object' && linedrawModule ? linedrawModule : null;
  var loading = early ? early.then(fromModule, fromBytes)
      : typeof WebAssembly.instantiateStreaming === 'function'
      ? WebAssembly.instantiateStreaming(fetch(url, {'credentials': 'same-origin'}), imports)
            .catch(fromBytes)
      : fromBytes();
  loading.then(done, function (reason) { LinedrawPage.failedToLoad(String(reason)); });
  return {};
};

// A fault of the program (a trap, or an error no handler took): the console
// says what it was, and the program ends as after an error it did not
// handle. An exit() on the way (Module.quit below) has ended it already.
function stoppedBy(error) {
  if (error instanceof ExitStatus) return;
  console.error(LinedrawPage.programName() + ': stopped by a fault:', error);
  LinedrawPage.ended(217);
}

Module['onRuntimeInitialized'] = function () {
  // main() returns once the window is shown (or a start-up error's box):
  // the program then goes on from the page's events.
  var status;
  LinedrawPage.mark('main');
  try {
    status = ccall('main', 'number', ['number', 'number'], [0, 0]);
  } catch (error) {
    stoppedBy(error);
    return;
  }
  LinedrawPage.started(status);
};

// exit() and _Exit(): the program ends here and now.
Module['quit'] = function (status, toThrow) {
  LinedrawPage.ended(status);
  throw toThrow;
};

// A fault of the module itself (a trap): the program cannot go on. It ends
// as a program ends after an error it did not handle.
Module['onAbort'] = function () { LinedrawPage.ended(217); };

if (typeof document !== 'undefined') LinedrawPage.setUpPage();
