// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, the window menu: Windows' system menu, which the
// caption's icon, Alt+Space or the caption's context menu open; Up, Down,
// Home, End and the underlined letters choose, Enter does, Escape, Tab and
// Alt close it. Move and Size then take the arrow keys until Enter (or
// Escape, which puts the window back): the keyboard's modes.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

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

// The page's keys for the window menu and the keyboard's move and size
// (after the listeners that keep track of keys held), and a click, which
// ends a move or size by the keys.
function setUpWindowMenu() {
  document.addEventListener('keydown', pageKey, true);
  document.addEventListener('keyup', pageKey, true);
  document.addEventListener('pointerdown', function () {
    Object.keys(forms).forEach(function (id) { endMode(forms[id], false); });
  }, true);
}
