// The dev server (web/serve.py) as a browser and a cache between meet it: compressed copies
// with Vary, validators that make a second visit cost a 304, and a probe that nothing caches.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync, brotliCompressSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { startServer } from './harness.mjs';

let dir;
let server;
const page = '<!doctype html><title>Memory</title>'.repeat(20);

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'memory-game-serve-'));
  writeFileSync(join(dir, 'index.html'), page);
  writeFileSync(join(dir, 'index.html.gz'), gzipSync(page));
  writeFileSync(join(dir, 'index.html.br'), brotliCompressSync(page));
  writeFileSync(join(dir, 'memory-game.0123abcd.wasm'), 'not a program');
  writeFileSync(join(dir, 'probe'), '');
  server = await startServer(dir);
});

after(() => {
  server?.stop();
  rmSync(dir, { recursive: true, force: true });
});

// node's fetch decodes bodies itself; the raw answer is what is checked.
const get = (path, headers = {}) => fetch(new URL(path, server.url), { headers });

describe('web/serve.py', () => {
  test('the page at / goes out compressed as the browser asks, with Vary', async () => {
    const cases = [
      ['gzip, deflate, br', 'br'],
      ['gzip', 'gzip'],
      ['br;q=0, gzip', 'gzip'],
      ['identity', null],
    ];
    for (const [accepts, encoding] of cases) {
      const response = await get('/', { 'Accept-Encoding': accepts });
      assert.equal(response.status, 200, accepts);
      assert.equal(response.headers.get('content-encoding'), encoding, accepts);
      assert.equal(response.headers.get('vary'), 'Accept-Encoding', accepts);
      assert.equal(await response.text(), page, accepts);
    }
  });

  test('a second request with the ETag costs a bodiless 304, per encoding', async () => {
    const first = await get('/index.html', { 'Accept-Encoding': 'br' });
    const tag = first.headers.get('etag');
    assert.match(tag, /^"[0-9a-f]+"$/);
    assert.ok(first.headers.get('last-modified'));
    assert.equal(first.headers.get('cache-control'), 'no-cache');
    const again = await get('/index.html', { 'Accept-Encoding': 'br', 'If-None-Match': tag });
    assert.equal(again.status, 304);
    assert.equal(await again.text(), '');
    // Another encoding is another body: its tag differs, so the old one does not match it.
    const gzip = await get('/index.html', { 'Accept-Encoding': 'gzip', 'If-None-Match': tag });
    assert.equal(gzip.status, 200);
    assert.notEqual(gzip.headers.get('etag'), tag);
  });

  test('a content-hashed name is cached for a year; the probe never', async () => {
    const hashed = await get('/memory-game.0123abcd.wasm');
    assert.equal(hashed.headers.get('cache-control'), 'public, max-age=31536000, immutable');
    assert.equal(hashed.headers.get('content-type'), 'application/wasm');
    const probe = await get('/probe');
    assert.equal(probe.status, 200);
    assert.equal(probe.headers.get('cache-control'), 'no-store');
  });
});
