// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, its windows: a window's frame and caption bar built as
// elements (createForm), put on the page where the program placed it and
// kept there (place), moved by its caption bar and sized by its edges
// (dragWith), minimised and maximised by its caption's buttons, and shown
// (showForm) or taken away. A new size or a window shown again has its
// client area repainted: an event of the queue.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

// The frame around a window's client area, in CSS pixels.
var BORDER = 4, CAPTION = 24, CAPTION_COARSE = 32;
// How much of a caption bar a drag leaves on the page, across.
var REACH = 48;
var MIN_CLIENT_WIDTH = 120, MIN_CLIENT_HEIGHT = 0;

var nextId = 1;
var forms = {};     // id -> form record
var activeForm = null;  // the window that last had the focus or a click

// Where the windows are: the page's main landmark.
function desktop() { return document.getElementById('desktop') || document.body; }

function element(tag, className, parent) {
  var e = document.createElement(tag);
  if (className) e.className = className;
  if (parent) parent.appendChild(e);
  return e;
}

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
  e.addEventListener('focusin', function () { activeForm = form; });
  // The form's button keeps the keyboard focus: a click elsewhere on the
  // window does not take it away, as on Windows, where the button is the
  // only control that can have it.
  e.addEventListener('mousedown', function (ev) {
    if (!ev.target.classList.contains('push')) ev.preventDefault();
  });
  // A click on the window while nothing has the keyboard (a click on the
  // page's desktop took it) makes it the active window again, as on
  // Windows: the control that had the focus gets the keyboard back. (On
  // the pointer's press: its caption takes no mouse events.)
  e.addEventListener('pointerdown', function () {
    activeForm = form;
    var focused = document.activeElement;
    if ((!focused || focused === document.body) && !form.minimized && form.focus &&
        form.focus.isConnected)
      form.focus.focus({'preventScroll': true});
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
      // In whole pixels: a page a phone's browser scales gives a finger's
      // place in fractions, and the window's parts stay on whole pixels.
      if (m.pointerId === id) {
        move(start, Math.round(m.clientX - start.x), Math.round(m.clientY - start.y));
      }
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
var firstPaintSeen = false;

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
    afterFirstPaint(function () {
      mark('painted');
      keepOffline();
    });
  }
}


function destroyForm(id) {
  var form = forms[id];
  if (!form) return;
  form.mode = null;
  if (form.menu) form.menu.remove();
  form.element.remove();
  delete forms[id];
}

// The windows follow the page: kept on it when it is resized, and
// repainted when it is shown again after it was hidden (another tab, the
// browser's window minimised), the page's form of a window uncovered.
function setUpWindows() {
  window.addEventListener('resize', function () {
    pageSizeKnown = null;
    closeMenus();
    Object.keys(forms).forEach(function (id) {
      if (!forms[id].element.hidden) place(forms[id]);
    });
  });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'visible') return;
    Object.keys(forms).forEach(function (id) { repaintLater(forms[id]); });
  });
}
