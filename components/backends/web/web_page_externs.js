// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The names web_page.js shares with scripts that the minifier (Closure
// Compiler, advanced mode) does not see, so that it keeps them as they are:
// the module compiled by the page's head (web_shell.html), and the page's
// interface, into whose calls the web tests put faults.
/**
 * @fileoverview
 * @externs
 */

/** @type {?Promise<!WebAssembly.Module>} */
var linedrawModule;

/** @suppress {duplicate} */
var LinedrawPage;
LinedrawPage.createForm;
LinedrawPage.destroyForm;
LinedrawPage.showForm;
LinedrawPage.addButton;
LinedrawPage.addCanvas;
LinedrawPage.removeCanvas;
LinedrawPage.fillPixel;
LinedrawPage.repaint;
LinedrawPage.openBox;
LinedrawPage.closeBox;
LinedrawPage.listen;
LinedrawPage.started;
LinedrawPage.captionIconSide;
LinedrawPage.setCaptionIcon;
LinedrawPage.setPageIcons;
LinedrawPage.programName;
LinedrawPage.resources;
LinedrawPage.setResources;
LinedrawPage.ended;
LinedrawPage.failedToLoad;
LinedrawPage.setUpPage;
LinedrawPage.mark;
