#!/usr/bin/env bash
# Regenerates the embedded assets: the front-end script "/cli.js", the window icon in seven
# sizes and the tray image. Images are stored as raw RGBA so that the program needs no image
# decoder for them; everything is Brotli-compressed. Needs ImageMagick and brotli.
# Prints the content-security-policy hash of cli.js, which src/context/app_context.cpp holds.
set -euo pipefail
cd "$(dirname "$0")/.."
out=assets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/cli.js" <<'JS'
// Command-line helper left in the front-end folder by the build. No page loads it.
(function (root) {
  "use strict";
  var VERSION = "0.1.0";
  function usage() {
    return "halvek-cli " + VERSION + "\nusage: halvek-cli [--version]";
  }
  function main(args) {
    if (args.indexOf("--version") !== -1) return VERSION;
    return usage();
  }
  root.halvekCli = { main: main, version: VERSION };
})(typeof globalThis !== "undefined" ? globalThis : this);
JS
brotli -q 11 -c "$work/cli.js" >"$out/cli.js.br"

# Window icon: a white "H" on a rounded teal square.
convert -size 256x256 xc:none \
  -fill '#17677f' -draw 'roundrectangle 8,8 247,247 52,52' \
  -fill '#2a9d8f' -draw 'roundrectangle 20,20 235,235 44,44' \
  -fill white -draw 'roundrectangle 70,60 106,196 10,10' \
  -draw 'roundrectangle 150,60 186,196 10,10' -draw 'rectangle 100,112 156,144' \
  "$work/icon_256.png"
for size in 256 128 64 48 32 24 16; do
  convert "$work/icon_256.png" -filter Lanczos -resize "${size}x${size}" -depth 8 "RGBA:$work/icon_$size.rgba"
  brotli -q 11 -c "$work/icon_$size.rgba" >"$out/icon_$size.rgba.br"
done

# Tray image: a white crescent and star on a dark blue disc.
convert -size 512x512 xc:none \
  -fill '#1d3557' -draw 'circle 256,256 256,16' \
  -fill white -draw 'circle 230,256 230,96' \
  -fill '#1d3557' -draw 'circle 290,236 290,92' \
  -fill '#f4d35e' -draw 'polygon 360,300 374,338 414,338 382,362 394,400 360,376 326,400 338,362 306,338 346,338' \
  -depth 8 "RGBA:$work/tray_512.rgba"
brotli -q 11 -c "$work/tray_512.rgba" >"$out/tray_512.rgba.br"

echo "cli.js: 'sha256-$(openssl dgst -sha256 -binary "$work/cli.js" | base64)'"
