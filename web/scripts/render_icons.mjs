// Renders the page's icons and wordmarks from the SVG artwork into public/,
// which Vite copies into dist/ as they are. Needs rsvg-convert (librsvg2-bin).
//
//   node scripts/render_icons.mjs --desktop SHARE
// renders the program's own icons instead, laid out as installed under
// SHARE (the build tree's share/): the icon theme's sizes of the symbol as
// icons/hicolor/<n>x<n>/apps/com.zelvora.desktop.png (32x32 and 128x128
// among them) and the scalable symbol; the window and the desktop entry name
// the icon com.zelvora.desktop.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const art = join(root, "artwork");
const out = join(root, "public");

function render(svg, target, { width, height }) {
  mkdirSync(dirname(target), { recursive: true });
  const args = ["--format", "png", "--output", target];
  if (width) args.push("--width", String(width));
  if (height) args.push("--height", String(height));
  execFileSync("rsvg-convert", [...args, svg], { stdio: ["ignore", "ignore", "inherit"] });
}

// An .ico file whose images are stored as PNG (supported since Windows Vista
// and by every browser): 6-byte header, one 16-byte entry per image, data.
function writeIco(target, pngPaths) {
  const images = pngPaths.map((p) => readFileSync(p));
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach((png, i) => {
    const width = png.readUInt32BE(16);
    const height = png.readUInt32BE(20);
    const e = 6 + 16 * i;
    header.writeUInt8(width >= 256 ? 0 : width, e);
    header.writeUInt8(height >= 256 ? 0 : height, e + 1);
    header.writeUInt16LE(1, e + 4); // colour planes
    header.writeUInt16LE(32, e + 6); // bits per pixel
    header.writeUInt32LE(png.length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  writeFileSync(target, Buffer.concat([header, ...images]));
}

const symbol = join(art, "symbol.svg");
const ICON_NAME = "com.zelvora.desktop";
const THEME_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const desktop = process.argv.indexOf("--desktop");
if (desktop >= 0) {
  const share = process.argv[desktop + 1];
  if (!share) throw new Error("--desktop needs the share folder");
  const theme = join(share, "icons", "hicolor");
  for (const size of THEME_SIZES) {
    render(symbol, join(theme, `${size}x${size}`, "apps", `${ICON_NAME}.png`), { width: size, height: size });
  }
  mkdirSync(join(theme, "scalable", "apps"), { recursive: true });
  copyFileSync(symbol, join(theme, "scalable", "apps", `${ICON_NAME}.svg`));
  console.log(`icons: rendered the program's icons into ${share}`);
  process.exit(0);
}

mkdirSync(join(out, "brand"), { recursive: true });
mkdirSync(join(out, "icons"), { recursive: true });

render(symbol, join(out, "favicon-16x16.png"), { width: 16, height: 16 });
render(symbol, join(out, "favicon-32x32.png"), { width: 32, height: 32 });
for (const size of [48, 192, 256, 512, 1024]) {
  render(symbol, join(out, "icons", `icon-${size}.png`), { width: size, height: size });
}
render(symbol, join(out, "apple-touch-icon.png"), { width: 180, height: 180 });
writeIco(join(out, "favicon.ico"), [
  join(out, "favicon-16x16.png"),
  join(out, "favicon-32x32.png"),
  join(out, "icons", "icon-48.png"),
]);

copyFileSync(symbol, join(out, "brand", "zelvora-symbol.svg"));
render(symbol, join(out, "brand", "zelvora-symbol.png"), { width: 256, height: 256 });
for (const variant of ["light", "dark"]) {
  const svg = join(art, `wordmark-${variant}.svg`);
  copyFileSync(svg, join(out, "brand", `zelvora-wordmark-${variant}.svg`));
  render(svg, join(out, "brand", `zelvora-wordmark-${variant}.png`), { height: 64 });
  render(svg, join(out, "brand", `zelvora-wordmark-${variant}@2x.png`), { height: 128 });
}
console.log("icons: rendered into public/");
