#!/bin/sh
# Builds the web page (tools/build-web.sh) and serves it on this machine
# only; open the address it prints in a browser. Ctrl-C stops the server.
# The port: the first argument, else 8000.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8000}
case $port in
    '' | *[!0-9]*) echo "usage: run-web.sh [PORT]" >&2; exit 2 ;;
esac

# serve SITE [--check]: serves SITE on the port, or with --check only
# makes sure that it could, before the build; a port that cannot be had
# is said in one line, and the exit code is 1.
serve() {
    python3 - "$port" "$@" <<'EOF'
import errno, functools, http.server, sys

port, site, only_check = int(sys.argv[1]), sys.argv[2], sys.argv[3:] == ["--check"]


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{
        ".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".js": "text/javascript"})


try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=site))
except (OSError, OverflowError) as error:
    if getattr(error, "errno", None) == errno.EADDRINUSE:
        why = "is in use; give another: tools/run-web.sh PORT"
    else:
        why = f"cannot be used: {getattr(error, 'strerror', None) or error}"
    print(f"run-web.sh: port {port} {why}", file=sys.stderr)
    sys.exit(1)
if only_check:
    sys.exit(0)
print(f"Cerevane: http://127.0.0.1:{port}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF
}

serve "$top/build-web/site" --check
"$top/tools/build-web.sh"
serve "$top/build-web/site"
