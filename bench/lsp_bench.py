#!/usr/bin/env python3
"""triplet-lsp's time and peak memory for the diagnostics of one source of
LINES lines (a typical program, with a finding every tenth line), then for
an edit of one line in it, and for a hover, and a screen of inlay hints and
of semantic tokens, in its middle.

    lsp_bench.py TRIPLET-LSP LINES...
"""
import resource
import subprocess
import sys
import time

from lsp_client import frame, read_message


def wait_for_diagnostics(server):
    while True:
        message = read_message(server.stdout)
        if message.get("method") == "textDocument/publishDiagnostics":
            return message["params"]["diagnostics"]


def measure(binary, lines):
    body = "".join("ADD 300 7\r\n" if n % 10 == 0 else "add %d #%d\r\n" % (n % 256, n % 97) for n in range(lines))
    text = "benchmark\r\n" + body
    server = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server.stdin.write(frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}))
    server.stdin.flush()
    read_message(server.stdout)
    start = time.perf_counter()
    server.stdin.write(frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": "file:///bench.src", "languageId": "triplet", "version": 1, "text": text}}}))
    server.stdin.flush()
    found = len(wait_for_diagnostics(server))
    opened = time.perf_counter() - start
    start = time.perf_counter()
    middle = lines // 2
    server.stdin.write(frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
        "textDocument": {"uri": "file:///bench.src", "version": 2},
        "contentChanges": [{"range": {"start": {"line": middle, "character": 0},
                                      "end": {"line": middle, "character": 3}}, "text": "sub"}]}}))
    server.stdin.flush()
    wait_for_diagnostics(server)
    edited = time.perf_counter() - start
    asked = {}
    for number, (method, params) in enumerate([
            ("textDocument/hover", {"position": {"line": middle + 1, "character": 2}}),
            ("textDocument/inlayHint", {"range": {"start": {"line": middle, "character": 0},
                                                  "end": {"line": middle + 60, "character": 0}}}),
            ("textDocument/semanticTokens/range", {"range": {"start": {"line": middle, "character": 0},
                                                             "end": {"line": middle + 60, "character": 0}}})],
            start=10):
        params["textDocument"] = {"uri": "file:///bench.src"}
        start = time.perf_counter()
        server.stdin.write(frame({"jsonrpc": "2.0", "id": number, "method": method, "params": params}))
        server.stdin.flush()
        while "id" not in read_message(server.stdout):
            pass
        asked[method] = time.perf_counter() - start
    server.stdin.write(frame({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}) + frame({"jsonrpc": "2.0", "method": "exit"}))
    server.stdin.close()
    server.wait()
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return found, opened, edited, asked, peak


for count in map(int, sys.argv[2:]):
    found, opened, edited, asked, peak = measure(sys.argv[1], count)
    print(f"triplet-lsp on {count} lines: {found} diagnostics in {opened:.3f} s, an edit of one line {edited:.3f} s, "
          f"a hover in the middle {asked['textDocument/hover'] * 1000:.1f} ms, "
          f"inlay hints of 60 lines there {asked['textDocument/inlayHint'] * 1000:.1f} ms, "
          f"their semantic tokens {asked['textDocument/semanticTokens/range'] * 1000:.1f} ms, "
          f"peak memory {peak} KiB (the largest run so far)")
