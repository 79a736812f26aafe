// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The page's service worker: it keeps the build's files (the page, with its
// script inside it, the module, the manifest and the icons), so that the
// page starts without the server too, and an installed app opens offline.
// The build writes it for each build (app_files.py): FILES, the build's
// files, and BUILD, a name that changes with any of them, so that a new
// build's worker is a new worker, which takes the old one's place.
//
// A page comes from the server while the server answers, else from what the
// worker keeps; the page's module comes from the same place as the page,
// so that a page never runs with another build's module.
'use strict';

var BUILD = '{{{ BUILD }}}';
var FILES = [/* {{{ FILES }}} */];
var PREFIX = 'linedraw ' + self.registration.scope + ' ';
var CACHE = PREFIX + BUILD;

// Each page this worker served (by its client id): whether it came from
// what the worker keeps rather than from the server.
var kept = new Map();

function ours(request) {
  if (request.method !== 'GET') return null;
  var url = new URL(request.url);
  var scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || url.pathname.indexOf(scope.pathname) !== 0) return null;
  var name = url.pathname.substring(scope.pathname.length);
  return FILES.indexOf(name) >= 0 ? name : null;
}

function fromCache(name) {
  return caches.open(CACHE).then(function (cache) { return cache.match(name); })
      .then(function (response) {
        if (!response) throw new TypeError(name + ' is not kept for offline use');
        return response;
      });
}

// The build's files, fetched past any HTTP cache (and named by the build,
// so that no cache on the way gives an older one); the new build's worker
// is active at once, and the older builds' files are dropped.
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all(FILES.map(function (name) {
      return fetch(new Request(name + '?build=' + BUILD, {'cache': 'reload'}))
          .then(function (response) {
            if (!response.ok) throw new TypeError('HTTP ' + response.status + ' for ' + name);
            return cache.put(name, response);
          });
    }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (key) {
      return key.indexOf(PREFIX) === 0 && key !== CACHE;
    }).map(function (key) { return caches.delete(key); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var name = ours(event.request);
  if (!name) return;
  if (event.request.mode === 'navigate') {
    var page = event.resultingClientId;
    event.respondWith(fetch(event.request).then(function (response) {
      kept.set(page, false);
      return response;
    }, function () {
      kept.set(page, true);
      return fromCache(name);
    }));
    return;
  }
  var pageKept = kept.get(event.clientId);
  if (pageKept === true) {
    event.respondWith(fromCache(name));
  } else if (pageKept === undefined) {
    // A page this worker did not serve: the server, else what is kept.
    event.respondWith(fetch(event.request).catch(function () { return fromCache(name); }));
  }
  // A page from the server takes the rest from the server too.
});
