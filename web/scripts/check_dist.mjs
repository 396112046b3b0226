// Checks a built page folder against what the desktop shell embeds and its
// content policy allows: start page, one module script and one stylesheet
// under /assets/ with the script's source map, every icon and wordmark, no
// inline script. Usage: node scripts/check_dist.mjs DIST
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";

const dist = process.argv[2] ?? "dist";
const files = readdirSync(dist, { recursive: true, withFileTypes: true })
  .filter((e) => e.isFile())
  .map((e) => "/" + relative(dist, join(e.parentPath ?? e.path, e.name)));
const problems = [];
const expect = (ok, what) => ok || problems.push(what);

const html = readFileSync(join(dist, "index.html"), "utf8");
expect(/<html lang="tr">/.test(html), 'index.html: <html lang="tr">');
expect(/<title>Zelvora<\/title>/.test(html), "index.html: title Zelvora");
expect((html.match(/id="root"/g) ?? []).length === 1 && /<div id="root"><\/div>/.test(html), 'index.html: one empty element "root"');
expect(!/<script(?![^>]*\bsrc=)[^>]*>/.test(html), "index.html: no inline script (the content policy refuses it)");
expect(!/\son[a-z]+=/i.test(html), "index.html: no inline event handler");

const scripts = files.filter((f) => /^\/assets\/[^/]+-[\w-]+\.js$/.test(f));
const styles = files.filter((f) => /^\/assets\/[^/]+-[\w-]+\.css$/.test(f));
expect(scripts.length === 1, `one hashed module script under /assets/ (found ${scripts.join(", ")})`);
expect(styles.length === 1, `one hashed stylesheet under /assets/ (found ${styles.join(", ")})`);
for (const s of scripts) expect(files.includes(`${s}.map`), `${s}.map`);
for (const a of [...scripts, ...styles]) expect(html.includes(`"${a}"`), `index.html loads ${a}`);

const required = [
  "/favicon.ico", "/favicon-16x16.png", "/favicon-32x32.png", "/apple-touch-icon.png",
  ...[48, 192, 256, 512, 1024].map((s) => `/icons/icon-${s}.png`),
  "/brand/zelvora-symbol.svg", "/brand/zelvora-symbol.png",
  ...["light", "dark"].flatMap((v) => [`/brand/zelvora-wordmark-${v}.svg`, `/brand/zelvora-wordmark-${v}.png`, `/brand/zelvora-wordmark-${v}@2x.png`]),
];
for (const f of required) expect(files.includes(f), `asset ${f}`);
expect(files.length <= 41, `at most 41 files (found ${files.length})`);

if (problems.length) {
  console.error(`check_dist: ${dist} is not what the shell embeds:\n  - ${problems.join("\n  - ")}`);
  process.exit(1);
}
console.log(`check_dist: ${files.length} files, ${scripts[0]}, ${styles[0]}`);
