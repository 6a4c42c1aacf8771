#!/usr/bin/env python3
"""tools/run-web.sh with its port taken by another server: one line that
says so on stderr, nothing on stdout (no address, no build), exit code 1.

  run_web_test.py SCRIPT
"""
import socket
import subprocess
import sys

script = sys.argv[1]
with socket.socket() as taken:
    taken.bind(("127.0.0.1", 0))
    taken.listen()
    port = taken.getsockname()[1]
    result = subprocess.run([script, str(port)], capture_output=True, text=True, timeout=60)
lines = result.stderr.splitlines()
if result.returncode != 1 or result.stdout or len(lines) != 1 or f"port {port} is in use" not in lines[0]:
    print(f"FAILED: exit code {result.returncode}, stdout {result.stdout!r}, stderr {result.stderr!r}", file=sys.stderr)
    sys.exit(1)
print(f"passed: {lines[0]}")
