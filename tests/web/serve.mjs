// Serves the browser build on 127.0.0.1 (scripts/web.sh --serve, and the browser tests).
// Static files from one folder with the types browsers insist on (application/wasm streams),
// gzip when the browser asks for it, and an analytics collector on the same origin:
// POST /collect keeps each request's body (gunzipped), GET /collected answers them as JSON.
//
//   node tests/web/serve.mjs <folder> [port]        (port 0: any free port; printed)
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

export function startServer(folder, port = 0, host = '127.0.0.1') {
  const root = path.resolve(folder);
  const collected = [];
  const gzipped = new Map();  // path -> gzip bytes, made once per file version
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (req.method === 'POST' && url.pathname === '/collect') {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        let body = Buffer.concat(chunks);
        try {
          if (req.headers['content-encoding'] === 'gzip') body = zlib.gunzipSync(body);
          collected.push({ headers: req.headers, body: body.toString('utf8') });
          res.writeHead(200, { 'content-type': 'application/json' }).end('{"ok":true}');
        } catch (e) {
          res.writeHead(400).end(String(e));
        }
      });
      return;
    }
    if (url.pathname === '/collected') {
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      res.end(JSON.stringify(collected));
      return;
    }
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root)) return res.writeHead(403).end();
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) return res.writeHead(404).end('not found');
      const headers = { 'content-type': types[path.extname(file)] || 'application/octet-stream',
                        'cache-control': 'no-cache' };
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        const key = file + ':' + st.mtimeMs + ':' + st.size;
        if (!gzipped.has(key)) gzipped.set(key, zlib.gzipSync(fs.readFileSync(file), { level: 9 }));
        const gz = gzipped.get(key);
        res.writeHead(200, { ...headers, 'content-encoding': 'gzip', 'content-length': gz.length });
        return res.end(gz);
      }
      res.writeHead(200, { ...headers, 'content-length': st.size });
      fs.createReadStream(file).pipe(res);
    });
  });
  return new Promise((resolve) => {
    server.listen(port, host, () => resolve({ server, collected, url: `http://${host}:${server.address().port}/` }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const folder = process.argv[2] || 'build/web';
  const port = Number(process.argv[3] ?? 8080);
  const { url } = await startServer(folder, port);
  console.log(`web: Saw Arena at ${url} (Ctrl-C stops)`);
}
