#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Pivotrix as a web site with Debian's emscripten: the library and the game, with the
# game's blocking loops run under Asyncify, and the page, into BUILD_DIR/site/ (index.html,
# page.js, pivotrix.js, pivotrix.wasm, pivotrix.data); then the site as a zip,
# BUILD_DIR/pivotrix-<version>-web.zip, for any static web server. Prints the site's folder.
# Usage: scripts/web.sh [BUILD_DIR] [--serve]     (default: build/web)
#   --serve  also serves the site on 127.0.0.1 (a free port) and prints its address; runs
#            until stopped
#   The dependencies come from scripts/web-deps.sh (a cache outside the clone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/web
serve=false
for argument in "$@"; do
  case "$argument" in
    --serve) serve=true ;;
    -*) echo "usage: $0 [BUILD_DIR] [--serve]" >&2; exit 2 ;;
    *) build=$(realpath -m "$argument") ;;
  esac
done
cd "$root"
scripts/install-deps.sh web >&2
export NODE_PATH=/usr/share/nodejs
deps=$(scripts/web-deps.sh)
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=

# gettext's libintl, not the C library's own gettext (scripts/web-deps.sh says why).
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" \
  -DIntl_INCLUDE_DIR="$deps/include" -DIntl_LIBRARY="$deps/lib/libintl.a" \
  -DCMAKE_CXX_FLAGS=-fexceptions -DPIVOTRIX_WARNINGS_AS_ERRORS=ON \
  -DLIBORVELLEGAMES_BUILD_REFERENCE=OFF >&2
cmake --build "$build" -j4 >&2
site=$build/site
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip_file=$build/pivotrix-$version-web.zip
rm -f "$zip_file"
(cd "$site" && zip -q -X -r "$zip_file" index.html page.js pivotrix.js pivotrix.wasm pivotrix.data)
echo "$site"
if $serve; then
  # A free port, chosen by the server itself; it says which on its first line.
  exec /usr/bin/python3 -u -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
server.serve_forever()' "$site"
fi
