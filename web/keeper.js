'use strict';
// The site's keeper (a service worker): it keeps every file of one build of
// the site, so that a later visit plays with the network gone, and serves a
// page the files of one build only. A new build is fetched whole into a
// cache of its own while the old one goes on serving; it takes over when no
// page of the old one is open, or when the only page open asks for it before
// its show has started (the page then reloads), and the old cache goes.
//
// scripts/web.sh writes the build's name and its files into kSite.
const kSite = { build: 'unbuilt', files: [] };
const kCache = `tavik-${kSite.build}`;

self.addEventListener('install', (event) => {
  // Fresh from the server, not from the browser's HTTP cache: a file of an
  // older build must not slip in.
  event.waitUntil(caches.open(kCache).then((cache) =>
    cache.addAll(kSite.files.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((name) => name.startsWith('tavik-') && name !== kCache).map((name) => caches.delete(name)))));
});

self.addEventListener('message', (event) => {
  if (event.data !== 'take-over') return;
  event.waitUntil(self.clients.matchAll({ type: 'window' }).then((windows) => {
    if (windows.length <= 1) return self.skipWaiting();
    return undefined;
  }));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
