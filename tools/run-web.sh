#!/bin/sh
# Builds the web page (tools/build-web.sh) and serves it on this machine
# only; open the address it prints in a browser. Ctrl-C stops the server.
# The port: the first argument, else 8000.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8000}
"$top/tools/build-web.sh"
echo "Cerevane: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$top/build-web/site"
