// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, the message box: the back end's box, a <dialog> opened
// modal with the program's text, OK and Cancel; its answer is an event of
// the queue, one a box.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

var boxReturnFocus = null;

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
