#!/usr/bin/env python3
"""Makes the game's site a phone app, once every target of the web build is in SITE: its icons
(from an icon set that `reskin-tool icons` wrote, or the shipped ones), its web app manifest,
and the service worker that precaches the game's files under a cache named by their content
hash. The studios' pages share the folder but are makers' tools: a player never downloads them.

Usage: app_site.py SITE [--name NAME] [--short-name NAME] [--theme-color #RRGGBB]
                    [--background-color #RRGGBB] [--icon-set DIR]
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, "..", "..", "web")

# What the game's page needs; the studios (studio.html, icon-studio.html, memory-studio.*) and the
# compressed copies are not the game's.
GAME_FILES = re.compile(r"^(index\.html|memory-game\.wasm|memory-game(-later|-ar)?\.(js|data)|manifest\.webmanifest|icon-[a-z0-9-]+\.png"
                        r"|apple-touch-icon\.png)$")
COLOUR = re.compile(r"^#[0-9A-Fa-f]{6}$")


class Failure(Exception):
    pass


def read_png(path):
    """An 8-bit, non-interlaced RGB or RGBA PNG as (width, height, rows of RGBA bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is no PNG")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise Failure(f"{path} has no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise Failure(f"{path} is not an 8-bit RGB or RGBA PNG without interlacing")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + guess) & 255
        previous = line
        if channels == 3:
            rgba = bytearray(width * 4)
            for x in range(width):
                rgba[x * 4:x * 4 + 3] = line[x * 3:x * 3 + 3]
                rgba[x * 4 + 3] = 255
            line = rgba
        rows.append(bytes(line))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def composite(foreground, background, out):
    """The adaptive icon's foreground over its background: a maskable icon, which keeps its
    pictures in the middle where every launcher's mask leaves them."""
    fw, fh, front = read_png(foreground)
    bw, bh, back = read_png(background)
    if (fw, fh) != (bw, bh):
        raise Failure(f"{foreground} and {background} differ in size")
    rows = []
    for f_row, b_row in zip(front, back):
        row = bytearray(len(f_row))
        for i in range(0, len(f_row), 4):
            a = f_row[i + 3]
            for c in range(3):
                row[i + c] = (f_row[i + c] * a + b_row[i + c] * (255 - a) + 127) // 255
            row[i + 3] = 255
        rows.append(bytes(row))
    write_png(out, fw, fh, rows)


def place_icons(site, icon_set):
    """The site's icons: the tab's 32, 192 and 512 for launchers, a maskable one, the iOS home
    screen's."""
    if icon_set is None:
        for name in ("icon-32.png", "icon-192.png", "icon-512.png", "icon-maskable.png",
                     "apple-touch-icon.png"):
            shutil.copyfile(os.path.join(WEB, "icons", name), os.path.join(site, name))
        return
    picks = {
        "icon-32.png": "hicolor/32x32/apps/memory-game.png",
        "icon-192.png": "mipmap-xxxhdpi/ic_launcher.png",
        "icon-512.png": "hicolor/512x512/apps/memory-game.png",
        "apple-touch-icon.png": "AppIcon.appiconset/Icon-180.png",
    }
    for name, source in picks.items():
        path = os.path.join(icon_set, source)
        if not os.path.isfile(path):
            raise Failure(f"the icon set {icon_set} has no {source} (reskin-tool icons writes it)")
        shutil.copyfile(path, os.path.join(site, name))
    layers = [os.path.join(icon_set, "mipmap-xxxhdpi", f"ic_launcher_{layer}.png")
              for layer in ("foreground", "background")]
    for path in layers:
        if not os.path.isfile(path):
            raise Failure(f"the icon set {icon_set} has no {os.path.relpath(path, icon_set)}")
    composite(layers[0], layers[1], os.path.join(site, "icon-maskable.png"))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def write_manifest(site, options):
    icons = []
    for name, purpose in (("icon-192.png", "any"), ("icon-512.png", "any"),
                          ("icon-maskable.png", "maskable")):
        width, height = png_size(os.path.join(site, name))
        icons.append({"src": name, "sizes": f"{width}x{height}", "type": "image/png",
                      "purpose": purpose})
    manifest = {
        "id": "./",
        "name": options.name,
        "short_name": options.short_name,
        "description": options.description,
        "start_url": "./",
        "scope": "./",
        "display": "fullscreen",
        "orientation": "any",
        "theme_color": options.theme_color,
        "background_color": options.background_color,
        "icons": icons,
    }
    with open(os.path.join(site, "manifest.webmanifest"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
        f.write("\n")


def html_text(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def write_page(site, options):
    """The page's own names and colours: the title, the home screen's name, the bar's colour.
    Written from web/index.html each time, so that a second run with other names takes them."""
    with open(os.path.join(WEB, "index.html"), encoding="utf-8") as f:
        page = f.read()
    page = re.sub(r"<title>[^<]*</title>", lambda _: f"<title>{html_text(options.name)}</title>",
                  page, count=1)
    metas = {
        "description": options.description,
        "apple-mobile-web-app-title": options.short_name,
        "application-name": options.short_name,
        "theme-color": options.theme_color,
    }
    for name, value in metas.items():
        page = re.sub(rf'<meta name="{name}" content="[^"]*">',
                      lambda _: f'<meta name="{name}" content="{html_text(value)}">', page, count=1)
    with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)


def write_worker(site):
    files = sorted(name for name in os.listdir(site)
                   if GAME_FILES.match(name) and os.path.isfile(os.path.join(site, name)))
    hashes = {}
    for name in files:
        digest = hashlib.sha256()
        with open(os.path.join(site, name), "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        hashes[name] = digest.hexdigest()
    version = hashlib.sha256(json.dumps(hashes, sort_keys=True).encode()).hexdigest()[:16]
    with open(os.path.join(WEB, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("'@VERSION@'", json.dumps(version))
    worker = worker.replace("'@FILES@'", json.dumps(hashes, indent=1, sort_keys=True))
    with open(os.path.join(site, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)
    return version, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("--name", default="Memory")
    parser.add_argument("--short-name", default=None, help="the home screen's name (the name)")
    parser.add_argument("--description", default="Turn two cards at a time and find every pair.")
    parser.add_argument("--theme-color", default="#1B1B2F")
    parser.add_argument("--background-color", default="#1B1B2F")
    parser.add_argument("--icon-set", default=None, help="a folder that reskin-tool icons wrote")
    options = parser.parse_args()
    if options.short_name is None:
        options.short_name = options.name
    try:
        for what in ("theme_color", "background_color"):
            if not COLOUR.match(getattr(options, what)):
                raise Failure(f"--{what.replace('_', '-')} takes #RRGGBB, not '{getattr(options, what)}'")
        for what in ("name", "short_name"):
            value = getattr(options, what)
            if not value.strip() or any(ord(c) < 32 for c in value):
                raise Failure(f"--{what.replace('_', '-')} must be a line of text, not '{value}'")
        if not os.path.isfile(os.path.join(options.site, "index.html")):
            raise Failure(f"no index.html in {options.site}: build the web target first")
        place_icons(options.site, options.icon_set)
        write_manifest(options.site, options)
        write_page(options.site, options)
        version, files = write_worker(options.site)
    except (Failure, OSError, zlib.error) as error:
        print(f"app_site.py: {error}", file=sys.stderr)
        return 1
    print(f"app_site.py: {len(files)} files precached as memory-game-{version}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
