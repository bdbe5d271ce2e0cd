// The game's service worker: it keeps every file of the game in a cache named by the build's
// content hash, so that the game starts and plays without a network after one visit. A new
// build is taken whole: its files are fetched, each checked against the hash this worker was
// written with, and only a complete, matching set replaces the old one; the page never mixes a
// new .js with an old .wasm. scripts/web/app_site.py writes the version and the file list.

const VERSION = '@VERSION@';
// File name to its SHA-256, in hexadecimal.
const FILES = '@FILES@';
const CACHE = `memory-game-${VERSION}`;
const PREFIX = 'memory-game-';

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

async function fetchChecked(name) {
  const response = await fetch(new Request(name, { cache: 'no-store' }));
  if (!response.ok) {
    throw new Error(`${name}: status ${response.status}`);
  }
  const body = await response.clone().arrayBuffer();
  const digest = hex(await crypto.subtle.digest('SHA-256', body));
  if (digest !== FILES[name]) {
    // The server holds another build's file (a deployment under way): not this build.
    throw new Error(`${name} is not the file of build ${VERSION}`);
  }
  return response;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const responses = await Promise.all(Object.keys(FILES).map(async (name) => [name, await fetchChecked(name)]));
    const cache = await caches.open(CACHE);
    await Promise.all(responses.map(([name, response]) => cache.put(name, response)));
  })());
  // No skipWaiting: a new build waits until no page of the old one is open, so that a page
  // that is still loading never takes its .wasm from another build than its .js.
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n)));
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') {
    return;
  }
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) {
    return;
  }
  // The page itself, whatever its query (?lang=ar), and the game's files come from this build's
  // cache; anything else (the connectivity probe above all) goes to the network as it is.
  let name = url.pathname.slice(scope.pathname.length);
  if (request.mode === 'navigate' && (name === '' || name === 'index.html')) {
    name = 'index.html';
  } else if (url.search !== '' || !Object.prototype.hasOwnProperty.call(FILES, name)) {
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(name);
    return hit || fetch(request);
  })());
});
