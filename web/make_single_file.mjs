// Makes keyrake.html: the whole site in one file that works when opened from
// disk (file://), where a browser loads neither module files nor a worker
// file nor the module by fetch. The page's modules become one inline module
// script, each module in a scope of its own; the worker's source and the
// module's bytes (base64) sit in a script block of type text/plain that the
// page turns into a Blob URL worker; the styles are inlined. The
// Content-Security-Policy names the inline script and style by their hashes.
//
//   node make_single_file.mjs SITE_DIR OUT_FILE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [site, out] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(site, name), 'utf8');

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'\.\/([\w.]+)';\s*$/gm;
const EXPORT = /^export\s+(?:async\s+)?(?:function\*?|class|const|let)\s+([\w$]+)/gm;

// Each module once, after the modules it imports.
function bundle(entry) {
  const order = [];
  const seen = new Set();
  const visit = (name) => {
    if (seen.has(name)) return;
    seen.add(name);
    const text = read(name);
    for (const [, , from] of text.matchAll(IMPORT)) visit(from);
    order.push(name);
  };
  visit(entry);
  const parts = order.map((name) => {
    const text = read(name);
    const exported = [...text.matchAll(EXPORT)].map((m) => m[1]);
    const body = text
      .replace(IMPORT, (_, names, from) => {
        const bindings = names.split(',').map((n) => n.trim()).filter(Boolean)
          .map((n) => n.replace(/^([\w$]+)\s+as\s+([\w$]+)$/, '$1: $2'));
        return `const { ${bindings.join(', ')} } = modules['${from}'];`;
      })
      .replace(/^export\s+/gm, '');
    return `modules['${name}'] = (() => {\n${body}\nreturn { ${exported.join(', ')} };\n})();\n`;
  });
  return `const modules = {};\n${parts.join('')}`;
}

function hash(text) {
  return `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

// Inline text may not close its element early.
function inlineable(text, what) {
  if (/<\/(script|style)/i.test(text)) throw new Error(`${what} holds a closing tag`);
  return text;
}

const script = inlineable(bundle('app.js'), 'the page\'s script');
const style = inlineable(read('style.css'), 'the styles');
const wasm = fs.readFileSync(path.join(site, 'keyrake.wasm')).toString('base64');
const worker = inlineable(`const KEYRAKE_WASM_BASE64 = '${wasm}';\n${read('worker.js')}`, 'the worker');

const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'img-src blob: data:',
  'worker-src blob:',
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

let html = read('index.html');
const replace = (pattern, text) => {
  if (!pattern.test(html)) throw new Error(`index.html has no ${pattern}`);
  html = html.replace(pattern, () => text);
};
replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/,
  `<meta http-equiv="Content-Security-Policy" content="${policy}">`);
replace(/<link rel="stylesheet" href="style.css">/, `<style>${style}</style>`);
replace(/<script type="module" src="app.js"><\/script>/,
  `<script type="text/plain" id="worker-source">${worker}</script>\n<script type="module">${script}</script>`);
fs.writeFileSync(out, html);
