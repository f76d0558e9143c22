#!/usr/bin/env python3
"""Makes Kavu's application folder from a Release build, inside the build root.

    app-folder.py BUILD_DIR DEST [--version V] [--feed URL] [--public-key KEY]

DEST becomes a folder that runs on a host with none of the root's packages:
the executables in libexec/, every shared library they load in lib/ (the
root's own dynamic loader and C library among them), the Qt plugins and QML
modules the screens use, the icons, a desktop entry, the mark
kavu.relocatable, and the launcher `kavu` at the top. Host services (display,
session bus, sound server, keyring, fonts) are used, not carried.

The folder's kavu.json says which version it is and which update feed and
Ed25519 public key (base64 of the 32 raw bytes) it trusts; each defaults to
the build's (project version, KAVU_UPDATE_FEED_URL, KAVU_UPDATE_PUBLIC_KEY).
"""
import argparse
import base64
import json
import os
import re
import shutil
import stat
import subprocess
import sys
from pathlib import Path

QT_LIBS = Path("/usr/lib/x86_64-linux-gnu/qt6")
PLUGINS = QT_LIBS / "plugins"
QML = QT_LIBS / "qml"
LOADER_NAME = "ld-linux-x86-64.so.2"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]

# Plugin folders the program loads from, and which files of each.
PLUGIN_SETS = {
    "platforms": ["libqxcb.so", "libqwayland.so", "libqoffscreen.so"],
    # File choosers from the desktop through its portal (the launcher picks it).
    "platformthemes": ["libqxdgdesktopportal.so"],
    "platforminputcontexts": None,
    "imageformats": None,
    "iconengines": None,
    "tls": None,
    "networkinformation": None,
    "xcbglintegrations": None,
    "wayland-decoration-client": None,
    "wayland-graphics-integration-client": ["libqt-plugin-wayland-egl.so", "libshm-emulation-server.so",
                                            "libdmabuf-server.so", "libdrm-egl-server.so"],
    "wayland-shell-integration": ["libxdg-shell.so"],
    # The share menu's targets.
    "kf6/purpose": None,
}
# Loaded by name at run time, so no executable's needs list them.
DLOPENED = ["libsecret-1.so.0", "libssl.so.3", "libcrypto.so.3",
            # Audio import's demuxers and decoders (src/audio/AudioImport.cpp).
            "libavcodec.so.63", "libavformat.so.63"]
# Control styles that the optional imports of QtQuick.Controls name but a
# Linux desktop never picks.
UNUSED_QML = re.compile(r"QtQuick/Controls/(Material|Universal|Imagine|FluentWinUI3|iOS|macOS|Windows)(/|$)")

LAUNCHER = r"""#!/bin/sh
# Starts Kavu from this folder, wherever it lies: the folder's own loader runs
# the program with the folder's libraries, so nothing of the host's C library
# or Qt is used. The program learns its folder and this launcher from the two
# variables below (its own executable, seen from inside, is the loader).
self=$(readlink -f -- "$0") || exit 1
here=${self%%/*}
export KAVU_APP_DIR="$here"
export KAVU_LAUNCHER="$self"
# ggml's OpenMP threads sleep while they wait instead of spinning against the
# call application; libgomp reads this once, as it loads.
export OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
# Fonts are the host's: the carried fontconfig reads the host's settings, and
# only where the host has none, a setting that lists the usual font folders.
[ -e /etc/fonts/fonts.conf ] || export FONTCONFIG_FILE="$here/etc/fonts/fonts.conf"
# File choosers are the desktop's own, through its portal: the desktop's Qt
# theme plugins are not in this folder, so a theme named for them is not
# found; Qt's built-in ones stay when asked for. Without a portal running,
# Qt's own choosers are used.
case "${QT_QPA_PLATFORMTHEME:-}" in
  generic|gnome|xdgdesktopportal) ;;
  *) export QT_QPA_PLATFORMTHEME=xdgdesktopportal ;;
esac
exec "$here/lib/%(loader)s" --library-path "$here/lib" --argv0 "$self" "$here/libexec/%(program)s" "$@"
"""

HELPER = r"""#!/bin/sh
# Runs %(program)s with the folder's loader and libraries.
self=$(readlink -f -- "$0") || exit 1
here=${self%%/*}
here=${here%%/*}
exec "$here/lib/%(loader)s" --library-path "$here/lib" --argv0 "$self" "$here/libexec/%(program)s" "$@"
"""

# Qt looks for qt.conf beside its executable, which here is the loader in lib/.
QT_CONF = """[Paths]
Prefix=..
Plugins=plugins
QmlImports=qml
Translations=translations
LibraryExecutables=libexec
"""

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
"""

# The carried entry; Kavu writes the user's own, with this folder's paths, at
# start.
DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name=Kavu
GenericName=Meeting assistant
GenericName[es]=Asistente de reuniones
Comment=Records, transcribes and summarises meetings on this computer
Comment[es]=Graba, transcribe y resume reuniones en esta computadora
Exec=kavu %u
Icon=local.kavu.Kavu
Terminal=false
Categories=Office;AudioVideo;Audio;
MimeType=x-scheme-handler/kavu;
StartupWMClass=kavu
"""


def needs(elf):
    """The shared libraries `elf` loads, as ldd resolves them in the root."""
    out = subprocess.run(["ldd", str(elf)], capture_output=True, text=True)
    if out.returncode != 0 and "not a dynamic executable" in (out.stdout + out.stderr):
        return []
    found = []
    for line in out.stdout.splitlines():
        line = line.strip()
        if "=> not found" in line:
            sys.exit(f"app-folder: {elf} needs {line.split()[0]}, which the root lacks")
        m = re.match(r"(\S+) => (\S+) \(", line)
        if m:
            found.append((m.group(1), Path(m.group(2))))
            continue
        m = re.match(r"(/\S+) \(", line)
        if m:
            found.append((Path(m.group(1)).name, Path(m.group(1))))
    return found


def copy_file(source, target, mode=None):
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(os.path.realpath(source), target)
    st = os.stat(os.path.realpath(source))
    os.chmod(target, mode if mode is not None else stat.S_IMODE(st.st_mode) | stat.S_IRUSR | stat.S_IWUSR)


def write_text(path, text, executable=False):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    os.chmod(path, 0o755 if executable else 0o644)


def qml_modules(source_root):
    scanner = "/usr/lib/qt6/libexec/qmlimportscanner"
    out = subprocess.run([scanner, "-rootPath", str(source_root / "src"), "-importPath", str(QML)],
                         capture_output=True, text=True, check=True)
    paths = set()
    for item in json.loads(out.stdout):
        path = item.get("path")
        if item.get("type") == "module" and path and path.startswith(str(QML)):
            relative = os.path.relpath(path, QML)
            if not UNUSED_QML.search(relative):
                paths.add(relative)
    # A module folder holds its sub-modules; keep the outermost only.
    kept = []
    for p in sorted(paths):
        if not any(p.startswith(k + "/") for k in kept):
            kept.append(p)
    return kept


def build_values(build):
    """The version, feed and key the build was configured with."""
    values = {}
    cache = build / "CMakeCache.txt"
    if cache.is_file():
        for line in cache.read_text(errors="replace").splitlines():
            m = re.match(r"(CMAKE_PROJECT_VERSION|KAVU_UPDATE_FEED_URL|KAVU_UPDATE_PUBLIC_KEY):[A-Z]+=(.*)$", line)
            if m:
                values[m.group(1)] = m.group(2)
    return (values.get("CMAKE_PROJECT_VERSION", ""), values.get("KAVU_UPDATE_FEED_URL", ""),
            values.get("KAVU_UPDATE_PUBLIC_KEY", ""))


def about(version, feed, key):
    """kavu.json's text; an empty feed or key is left out (the program then
    keeps its own, and without both its updater stays off)."""
    if not re.fullmatch(r"\d+(\.\d+)*", version):
        sys.exit(f"app-folder: {version!r} is not a version number")
    if feed and not re.match(r"https?://[^/\s]+", feed):
        sys.exit(f"app-folder: {feed!r} is not an http(s) address")
    if key:
        try:
            raw = base64.b64decode(key, validate=True)
        except ValueError:
            raw = b""
        if len(raw) != 32:
            sys.exit("app-folder: the public key is not 32 bytes in base64")
    values = {"version": version}
    if feed:
        values["feed"] = feed
    if key:
        values["publicKey"] = key
    return json.dumps(values, indent=2) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("dest")
    parser.add_argument("--version", help="the version the folder says it is (default: the project's)")
    parser.add_argument("--feed", help="the update feed's address (default: the build's)")
    parser.add_argument("--public-key", help="the update feed's Ed25519 public key, base64 (default: the build's)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    dest = Path(args.dest).resolve()
    built_version, built_feed, built_key = build_values(build)
    about_text = about(args.version if args.version is not None else built_version,
                       args.feed if args.feed is not None else built_feed,
                       args.public_key if args.public_key is not None else built_key)
    source_root = Path(__file__).resolve().parent.parent
    programs = {"kavu": build / "src/app/kavu", "kavu-model-trial": build / "src/models/kavu-model-trial",
                "kavu-calendar-reader": build / "src/calendar/kavu-calendar-reader"}
    for name, path in programs.items():
        if not path.is_file():
            sys.exit(f"app-folder: {path} is missing; build the targets {', '.join(programs)} first")
    render = build / "tools/kavu-render-icon"

    if dest.exists():
        shutil.rmtree(dest)
    lib = dest / "lib"
    elves = []

    for name, path in programs.items():
        copy_file(path, dest / "libexec" / name, 0o755)
        subprocess.run(["strip", "--strip-unneeded", str(dest / "libexec" / name)], check=True)
        elves.append(dest / "libexec" / name)

    for folder, names in PLUGIN_SETS.items():
        source = PLUGINS / folder
        if not source.is_dir():
            continue
        for plugin in sorted(source.glob("*.so")):
            if names is None or plugin.name in names:
                copy_file(plugin, dest / "plugins" / folder / plugin.name)
                elves.append(dest / "plugins" / folder / plugin.name)

    for module in qml_modules(source_root):
        target = dest / "qml" / module
        shutil.copytree(QML / module, target, symlinks=False,
                        ignore=lambda d, names: [n for n in names
                                                 if UNUSED_QML.search(os.path.relpath(os.path.join(d, n), QML))])
        elves += [p for p in target.rglob("*.so") if p.is_file()]

    # ggml finds its processor back ends beside the executable, which is the
    # loader in lib/.
    for backend in sorted(Path("/usr/lib/x86_64-linux-gnu/ggml/backends0").glob("libggml-*.so")):
        copy_file(backend, lib / backend.name)
        elves.append(lib / backend.name)

    for name in DLOPENED:
        path = Path("/usr/lib/x86_64-linux-gnu") / name
        if path.exists():
            copy_file(path, lib / name)
            elves.append(lib / name)

    # The closure: ldd already follows every library's own needs.
    carried = {}
    for elf in elves:
        for soname, path in needs(elf):
            carried.setdefault(soname, path)
    for soname, path in sorted(carried.items()):
        target = lib / soname
        if not target.exists():
            copy_file(path, target)
    if not (lib / LOADER_NAME).exists() or not (lib / "libc.so.6").exists():
        sys.exit("app-folder: the loader or the C library is missing from the closure")
    os.chmod(lib / LOADER_NAME, 0o755)

    write_text(lib / "qt.conf", QT_CONF)
    translations = Path("/usr/share/qt6/translations")
    (dest / "translations").mkdir(exist_ok=True)
    for qm in sorted(translations.glob("qt*_es.qm")) + sorted(translations.glob("qt*_en.qm")):
        copy_file(qm, dest / "translations" / qm.name)
    write_text(dest / "etc/fonts/fonts.conf", FONTS_CONF)

    write_text(dest / "kavu", LAUNCHER % {"loader": LOADER_NAME, "program": "kavu"}, executable=True)
    for helper in ("kavu-model-trial", "kavu-calendar-reader"):
        write_text(dest / "bin" / helper, HELPER % {"loader": LOADER_NAME, "program": helper}, executable=True)

    icon = source_root / "src/ui/onboarding/icon/kavu.svg"
    icons = dest / "share/icons/hicolor"
    copy_file(icon, icons / "scalable/apps/local.kavu.Kavu.svg", 0o644)
    rendered = dest / ".icons"
    rendered.mkdir()
    subprocess.run([str(render), str(icon), str(rendered)] + [str(s) for s in ICON_SIZES], check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    for size in ICON_SIZES:
        copy_file(rendered / f"{size}x{size}.png", icons / f"{size}x{size}/apps/local.kavu.Kavu.png", 0o644)
    shutil.rmtree(rendered)
    write_text(dest / "share/applications/local.kavu.Kavu.desktop", DESKTOP_ENTRY)

    write_text(dest / "kavu.json", about_text)
    write_text(dest / "kavu.relocatable", "")
    size = subprocess.run(["du", "-sh", str(dest)], capture_output=True, text=True).stdout.split()[0]
    print(f"app-folder: {dest} ({size}, {len(carried)} libraries)")


if __name__ == "__main__":
    main()
