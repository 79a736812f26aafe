// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's side of the web back end (web_backend.cpp calls into it): the
// windows as elements, the listeners that fill the event queue, the message
// box, the program's resources and its end.
//
// Nothing here runs the program's logic: a listener only queues an event,
// and the program's loop takes it (nextEvent) and dispatches it.
var LinedrawPage = (function () {
  'use strict';

  // Event kinds, as web_backend.cpp reads them: the kind in the low three
  // bits, the window's or button's id above.
  var CLICK = 1, CLOSE = 2, REPAINT = 3, OK = 4, CANCEL = 5;
  // The frame around a window's client area, in CSS pixels.
  var BORDER = 4, CAPTION = 24;
  // How much of a caption bar a drag leaves on the page, across.
  var REACH = 48;
  var MIN_CLIENT_WIDTH = 120, MIN_CLIENT_HEIGHT = 0;

  var queue = [];
  var wake = null;
  var nextId = 1;
  var forms = {};     // id -> form record
  var canvases = {};  // id -> {element, context, style, form}
  var icons = [];     // [{size, url}] of the program's icon
  var boxReturnFocus = null;
  var scriptName = typeof document !== 'undefined' && document.currentScript
                       ? document.currentScript.src : '';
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
    if (queue.length) return Promise.resolve(queue.shift());
    return new Promise(function (resolve) {
      wake = function () { resolve(queue.shift()); };
    });
  }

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
      setClientSize(form, Math.max(window.innerWidth - 2 * BORDER, MIN_CLIENT_WIDTH),
                    Math.max(window.innerHeight - 2 * BORDER - CAPTION, MIN_CLIENT_HEIGHT));
      return;
    }
    // Where the window was put, moved only as far as it takes to keep it on
    // a page smaller than that.
    var outer = e.getBoundingClientRect();
    var left = Math.max(0, Math.min(form.left, window.innerWidth - outer.width));
    var top = Math.max(0, Math.min(form.top, window.innerHeight - outer.height));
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
    var icon = element('img', 'icon', bar);
    icon.alt = '';
    icon.draggable = false;
    var title = element('span', 'title', bar);
    title.textContent = caption;
    var client = element('div', 'client', e);
    var form = {id: id, element: e, caption: bar, icon: icon, title: title, client: client,
                left: left,
                top: top, width: -1, height: -1, minimized: false, maximized: false,
                focus: null, buttons: [], canvases: [], dragging: null};
    form.minimize = captionButton(bar, 'minimize', 'Minimise', function () {
      setMinimized(form, !form.minimized);
    });
    form.maximize = captionButton(bar, 'maximize', 'Maximise', function () {
      setMaximized(form, !form.maximized);
    });
    captionButton(bar, 'close', 'Close', function () { event(CLOSE, id); });
    ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'].forEach(function (edge) {
      var handle = element('div', 'edge', e);
      handle.dataset.edge = edge;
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
      form.top = reachableTop(start.top + dy);
      e.style.left = form.left + 'px';
      e.style.top = form.top + 'px';
    });
    bar.addEventListener('dblclick', function (ev) {
      if (ev.target === bar || ev.target === title) setMaximized(form, !form.maximized);
    });
    // The form's button keeps the keyboard focus: a click elsewhere on the
    // window does not take it away, as on Windows, where the button is the
    // only control that can have it.
    e.addEventListener('mousedown', function (ev) {
      if (!ev.target.classList.contains('push')) ev.preventDefault();
    });
    setClientSize(form, width, height);
    document.body.appendChild(e);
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
      if (ev.button !== 0 || ev.target.tagName === 'BUTTON') return;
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
    return Math.max(REACH - to, Math.min(left, window.innerWidth - REACH - from));
  }
  function reachableTop(top) {
    return Math.max(0, Math.min(top, window.innerHeight - BORDER - CAPTION));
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

  function showForm(id) {
    var form = forms[id];
    if (!form) return;
    form.element.hidden = false;
    place(form);
    if (form.buttons.length) {
      form.focus = form.buttons[0];
      form.buttons[0].focus();
    }
    document.body.dataset.state = 'running';
  }

  function destroyForm(id) {
    var form = forms[id];
    if (!form) return;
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
    c.width = Math.max(width, 0);
    c.height = Math.max(height, 0);
    c.style.left = left + 'px';
    c.style.top = top + 'px';
    c.style.width = c.width + 'px';
    c.style.height = c.height + 'px';
    var record = {element: c, context: c.getContext('2d'), style: -1, form: form};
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
      var hex = ((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)).toString(16);
      record.context.fillStyle = '#' + ('000000' + hex).slice(-6);
    }
    record.context.fillRect(x, y, 1, 1);
    return 1;
  }

  // The window system paints the client area with the window's background:
  // whatever was drawn on it is gone.
  function repaint(id) {
    var form = forms[id];
    if (!form) return;
    form.canvases.forEach(function (record) {
      if (record.context) record.context.clearRect(0, 0, record.element.width, record.element.height);
    });
  }

  // ---- The message box ----

  function box() { return document.getElementById('MessageBox'); }

  // Whether the open box has yet to be answered: one answer a box.
  var boxWaiting = false;

  function openBox(title, text) {
    var d = box();
    boxWaiting = true;
    d.querySelector('.title').textContent = title;
    document.getElementById('MessageText').textContent = text;
    boxReturnFocus = document.activeElement;
    d.dataset.answered = '';
    if (!d.open) d.showModal();
    document.getElementById('MessageOK').focus();
  }

  // The box's answer, once. The box may be closed already: a box closed by
  // other means than its buttons or Escape (another script) answers Cancel
  // from its close event.
  function answer(kind) {
    var d = box();
    if (!boxWaiting) return;
    boxWaiting = false;
    d.dataset.answered = 'yes';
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
  function setIcon(images) {
    icons = images.map(function (im) {
      var c = document.createElement('canvas');
      c.width = im.width;
      c.height = im.height;
      var ctx = c.getContext('2d');
      var image = ctx.createImageData(im.width, im.height);
      image.data.set(im.rgba);
      ctx.putImageData(image, 0, 0);
      return {size: im.width, url: c.toDataURL('image/png')};
    });
    var head = document.head;
    head.querySelectorAll('link[rel="icon"]').forEach(function (l) { l.remove(); });
    icons.forEach(function (icon) {
      var link = element('link', null, head);
      link.rel = 'icon';
      link.type = 'image/png';
      link.sizes = icon.size + 'x' + icon.size;
      link.href = icon.url;
    });
    Object.keys(forms).forEach(showIcon);
  }

  // The caption bar's icon: the 16 x 16 image, else the first there is.
  function showIcon(id) {
    var small = icons.filter(function (i) { return i.size === 16; })[0] || icons[0];
    if (small && forms[id]) forms[id].icon.src = small.url;
  }

  // ---- The program's start and end ----

  function programName() {
    var file = scriptName.replace(/[?#].*$/, '');
    file = file.substring(file.lastIndexOf('/') + 1);
    var dot = file.lastIndexOf('.');
    return dot > 0 ? file.substring(0, dot) : (file || 'linedraw');
  }

  function ended(status) {
    if (document.body.dataset.state === 'ended') return;
    Object.keys(forms).forEach(destroyForm);
    boxWaiting = false;
    if (box().open) box().close();
    document.body.dataset.exitStatus = String(status);
    document.body.dataset.state = 'ended';
    var s = document.getElementById('status');
    s.textContent = programName() + ' ended with exit status ' + status + '.';
    s.hidden = false;
  }

  function failedToLoad(reason) {
    var s = document.getElementById('status');
    s.textContent = programName() + ' could not be loaded: ' + reason;
    s.hidden = false;
    document.body.dataset.state = 'failed';
  }

  function setUpPage() {
    document.body.dataset.state = 'loading';
    setUpBox();
    // The physical key, or what it types where the event does not say.
    function keyOf(ev) { return ev.code || ev.key; }
    document.addEventListener('keydown', function (ev) {
      if (keysDown[keyOf(ev)]) heldKeyEvents.add(ev);
      keysDown[keyOf(ev)] = true;
    }, true);
    document.addEventListener('keyup', function (ev) { delete keysDown[keyOf(ev)]; }, true);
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
    closeBox: closeBox, nextEvent: nextEvent, setIcon: setIcon, programName: programName,
    resources: function () { return sectionBytes; },
    setResources: function (bytes) { sectionBytes = bytes; },
    ended: ended, failedToLoad: failedToLoad, setUpPage: setUpPage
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
    var sections = WebAssembly.Module.customSections(result.module, 'linedraw_rsrc');
    LinedrawPage.setResources(sections.length ? new Uint8Array(sections[0]) : new Uint8Array(0));
    receive(result.instance, result.module);
  }
  function fromBytes() {
    return fetch(url, {credentials: 'same-origin'}).then(function (response) {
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
      ? WebAssembly.instantiateStreaming(fetch(url, {credentials: 'same-origin'}), imports)
            .catch(fromBytes)
      : fromBytes();
  loading.then(done, function (reason) { LinedrawPage.failedToLoad(String(reason)); });
  return {};
};

Module['onRuntimeInitialized'] = function () {
  // main() may wait (Asyncify) and return much later: ccall's promise sees
  // that return; an exit() on the way goes through Module.quit below. A
  // fault before main's first wait comes out of ccall itself, one after it
  // as the promise's rejection: either way the program ends as after an
  // error it did not handle, and the console says what the fault was.
  var returned;
  try {
    returned = ccall('main', 'number', ['number', 'number'], [0, 0], {async: true});
  } catch (error) {
    returned = Promise.reject(error);
  }
  Promise.resolve(returned).then(function (status) { LinedrawPage.ended(status); },
                                 function (error) {
                                   if (error instanceof ExitStatus) {
                                     LinedrawPage.ended(error.status);
                                     return;
                                   }
                                   console.error(LinedrawPage.programName() +
                                                 ': stopped by a fault:', error);
                                   LinedrawPage.ended(217);
                                 });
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
