#!/usr/bin/env python3
"""triplet-lsp's time and peak memory for the diagnostics of one source of
LINES lines (a typical program, with a finding every tenth line), then for
an edit of one line in it, and for a hover, and a screen of inlay hints and
of semantic tokens, in its middle.

    lsp_bench.py TRIPLET-LSP LINES...
"""
import json
import resource
import subprocess
import sys
import time

from lsp_client import frame, read_body, read_message


def send_and_wait(server, sent, ends):
    """Sends a message made beforehand, and reads up to the one `ends`
    takes: that one and the time to its last byte (the client's reading of it
    as JSON is not the server's time)."""
    start = time.perf_counter()
    server.stdin.write(sent)
    server.stdin.flush()
    while True:
        body = read_body(server.stdout)
        taken = time.perf_counter() - start
        message = json.loads(body)
        if ends(message):
            return message, taken


def diagnostics(message):
    return message.get("method") == "textDocument/publishDiagnostics"


def measure(binary, lines):
    body = "".join("ADD 300 7\r\n" if n % 10 == 0 else "add %d #%d\r\n" % (n % 256, n % 97) for n in range(lines))
    text = "benchmark\r\n" + body
    server = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server.stdin.write(frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}))
    server.stdin.flush()
    read_message(server.stdout)
    opening = frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": "file:///bench.src", "languageId": "triplet", "version": 1, "text": text}}})
    published, opened = send_and_wait(server, opening, diagnostics)
    found = len(published["params"]["diagnostics"])
    middle = lines // 2
    change = frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
        "textDocument": {"uri": "file:///bench.src", "version": 2},
        "contentChanges": [{"range": {"start": {"line": middle, "character": 0},
                                      "end": {"line": middle, "character": 3}}, "text": "sub"}]}})
    _, edited = send_and_wait(server, change, diagnostics)
    asked = {}
    for number, (method, params) in enumerate([
            ("textDocument/hover", {"position": {"line": middle + 1, "character": 2}}),
            ("textDocument/inlayHint", {"range": {"start": {"line": middle, "character": 0},
                                                  "end": {"line": middle + 60, "character": 0}}}),
            ("textDocument/semanticTokens/range", {"range": {"start": {"line": middle, "character": 0},
                                                             "end": {"line": middle + 60, "character": 0}}})],
            start=10):
        params["textDocument"] = {"uri": "file:///bench.src"}
        request = frame({"jsonrpc": "2.0", "id": number, "method": method, "params": params})
        _, asked[method] = send_and_wait(server, request, lambda message: "id" in message)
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
