// Keeps the page's files, so that once loaded it opens again without the network.
const cacheName = 'basz80-v1';
const files = ['./', 'index.html', 'style.css', 'page.js', 'basz80.js', 'examples.js', 'basz80-core.js', 'basz80-core.wasm',
  'lezione.html'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)));
});
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names.filter((n) => n !== cacheName).map((n) => caches.delete(n)))));
});
// The network first, so that a new build is taken at once; the cache when it is gone.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    fetch(event.request)
      .then((response) => {
        const copy = response.clone();
        caches.open(cacheName).then((cache) => cache.put(event.request, copy));
        return response;
      })
      .catch(() => caches.match(event.request, { ignoreSearch: true }))
  );
});
