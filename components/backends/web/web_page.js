// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's side of the web back end (web_backend.cpp calls into it): the
// page's one entry, LinedrawPage, with the program's start and end, and the
// loader's hooks that instantiate the module and run the program.
//
// Nothing here runs the program's logic: a listener only queues an event,
// and the queue hands each in turn to the program (web_event), once the
// program listens.
//
// The page's script is in parts, one job each, which the build joins into
// the function below where it says so (join_script.py, in the order that
// CMakeLists.txt gives): the event queue
// (web_page_queue.js), the windows (web_page_window.js), the window menu
// and its keyboard modes (web_page_menu.js), the controls
// (web_page_controls.js), the message box (web_page_box.js), the icons
// (web_page_icons.js) and the page kept for offline use
// (web_page_offline.js). They share the function's scope, and nothing of
// theirs is a global: LinedrawPage is the page's one name.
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

  // @parts: the build puts the parts here.

  // The program's file: the script's, or the page's where the script is
  // in the page (the build puts it there).
  var scriptName = typeof document !== 'undefined' && document.currentScript &&
                   document.currentScript.src ? document.currentScript.src
                 : typeof location !== 'undefined' ? location.pathname : '';
  var sectionBytes = new Uint8Array(0);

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

  // A fault of the program (a trap, or an error no handler took): the
  // console says what it was, and the program ends as after an error it did
  // not handle. An exit() on the way (Module.quit below) has ended it
  // already.
  function stoppedBy(error) {
    if (error instanceof ExitStatus) return;
    console.error(programName() + ': stopped by a fault:', error);
    ended(217);
  }

  // The module could not be fetched or compiled (not on the server, or no
  // module): the program cannot start. The page says so in its middle, as
  // an alert, which a screen reader announces at once; the browser's reason
  // beneath, for whoever looks after the server.
  function failedToLoad(reason) {
    document.body.dataset['state'] = 'failed';
    var alert = element('div', 'load-error', null);
    alert.setAttribute('role', 'alert');
    element('p', 'what', alert).textContent = programName() + ' could not be loaded.';
    element('p', 'why', alert).textContent = reason;
    element('p', 'hint', alert).textContent = 'Reload the page to try again.';
    desktop().appendChild(alert);
  }

  // The page's listeners, in this order: the keys held are known before
  // any other listener asks.
  function setUpPage() {
    document.body.dataset['state'] = 'loading';
    setUpKeys();
    setUpBox();
    setUpWindowMenu();
    setUpButtons();
    setUpWindows();
  }

  return {
    createForm: function () {
      var id = createForm.apply(null, arguments);
      showIcon(id);
      return id;
    },
    destroyForm: destroyForm, showForm: showForm, addButton: addButton, addCanvas: addCanvas,
    removeCanvas: removeCanvas, fillPixel: fillPixel, repaint: repaint, openBox: openBox,
    closeBox: closeBox, listen: listen, started: started, stoppedBy: stoppedBy,
    captionIconSide: captionIconSide,
    setCaptionIcon: setCaptionIcon,
    setPageIcons: setPageIcons, programName: programName,
    resources: function () { return sectionBytes; },
    setResources: function (bytes) { sectionBytes = bytes; },
    ended: ended, failedToLoad: failedToLoad, setUpPage: setUpPage, mark: mark
  };
})();

// The program is started by the page once its module is ready (below).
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
      if (!response.ok) {
        throw new Error('The server answered ' + response.status + ' for ' + url + '.');
      }
      return response.arrayBuffer();
    }).then(function (bytes) {
      return WebAssembly.instantiate(bytes, imports).catch(function (error) {
        throw error instanceof WebAssembly.CompileError
            ? new Error(url + ' is not a WebAssembly module (' + error.message + ').') : error;
      });
    });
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
  loading.then(done, function (reason) {
    LinedrawPage.failedToLoad(reason instanceof Error ? reason.message : String(reason));
  });
  return {};
};

Module['onRuntimeInitialized'] = function () {
  // main() returns once the window is shown (or a start-up error's box):
  // the program then goes on from the page's events.
  var status;
  LinedrawPage.mark('main');
  try {
    status = ccall('main', 'number', ['number', 'number'], [0, 0]);
  } catch (error) {
    LinedrawPage.stoppedBy(error);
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
