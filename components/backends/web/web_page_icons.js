// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's script, the program's icon: MAINICON's images as the back end
// decoded them, made into PNGs for the caption bar and the page's own
// icons.
//
// One of the parts of the page's script that the build joins, in a fixed
// order, into one function (web_page.js says how).

var icons = [];     // [{size, image, url}] of the program's icon
var captionImage = null;  // the one of them in the caption bar
// The caption bar's icon, across, in CSS pixels.
var CAPTION_ICON = 16;

// How many device pixels the caption's icon covers across: the program
// gives it the image that fits (the 32 x 32 one at a ratio of 2, rather
// than the 16 x 16 one scaled up).
function captionIconSide() {
  return Math.ceil(CAPTION_ICON * (window.devicePixelRatio || 1) - 1e-6);
}

// The images of MAINICON as the back end decoded them: [{width, height,
// rgba}], the pixels in ImageData's order.
// The program's icon: the caption's image (web_backend.cpp decodes only
// that one on the way to the window) as a small PNG at once; the page's
// icons, one PNG for each image, once the program has them decoded (it
// is asked to after the window's first paint: askForPageIcons), encoded
// by toBlob, which does not hold the page up.
function setCaptionIcon(image) {
  captionImage = {size: image.width, image: image, url: pngOf(image)};
  icons = [captionImage];
  Object.keys(forms).forEach(showIcon);
}

function setPageIcons(images) {
  icons = images.map(function (im) {
    return {size: im.width, image: im,
            url: captionImage && captionImage.size === im.width ? captionImage.url : null};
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

function showIcon(id) {
  if (captionImage && forms[id]) forms[id].icon.src = captionImage.url;
}
