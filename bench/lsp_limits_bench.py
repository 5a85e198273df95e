#!/usr/bin/env python3
"""triplet-lsp at the sizes a careless or hostile client sends: the time to
its answer and the server's peak memory (VmHWM) for each, in a server of
its own.

    lsp_limits_bench.py TRIPLET-LSP [SCALE]

SCALE (1 by default) divides every size, for a quick run.
"""
import json
import subprocess
import sys
import time

from lsp_client import frame as message, read_body, read_message

SERVER = sys.argv[1]
SCALE = int(sys.argv[2]) if len(sys.argv) > 2 else 1


def frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def measure(what, setup, ask, done, options=None):
    """Sends `setup` (a document opened, or nothing) and waits for its
    diagnostics, then times `ask` (a message, or what a function makes of
    those diagnostics) up to the message `done` takes; `options` are the
    initialization options."""
    server = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server.stdin.write(message({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                                "params": {"capabilities": {}, "initializationOptions": options or {}}}))
    server.stdin.flush()
    read_message(server.stdout)
    last = {}
    for step, ends in ((setup, published), (ask, done)):
        if callable(step):
            step = step(last)
        start = time.perf_counter()
        server.stdin.write(step)
        server.stdin.flush()
        taken = time.perf_counter() - start
        # Until the last byte of the message that ends the step: the
        # client's reading of that one as JSON is not the server's time.
        while step:
            body = read_body(server.stdout)
            taken = time.perf_counter() - start
            last = json.loads(body)
            if ends(last):
                break
    peak = peak_kib(server.pid)
    server.stdin.write(message({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}) + message({"jsonrpc": "2.0", "method": "exit"}))
    server.stdin.close()
    server.wait()
    # An error is an answer too, but not the one asked for: say so.
    refused = f", refused: {last['error']['message']}" if ask and "error" in last else ""
    print(f"{what}: {taken:.3f} s, peak {peak // 1024} MiB{refused}")


def open_doc(text):
    return message({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                    "params": {"textDocument": {"uri": "file:///a.src", "text": text}}})


def published(m):
    return m.get("method") == "textDocument/publishDiagnostics"


def answer(id):
    return lambda m: m.get("id") == id


numbers = b'{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":[' + b",".join(
    [b"0"] * ((30 << 20) // SCALE)) + b"]}"
measure(f"a message of {len(numbers) >> 20} MiB of small numbers", b"", frame(numbers), answer(3))

lines = 1_000_000 // SCALE
program = "h\r\n" + "".join("add %d #%d\r\n" % (n % 256, n % 97) for n in range(lines))
measure(f"semantic tokens of {lines} lines", open_doc(program), message(
    {"jsonrpc": "2.0", "id": 4, "method": "textDocument/semanticTokens/full",
     "params": {"textDocument": {"uri": "file:///a.src"}}}), answer(4))

findings = "h\r\n" + "ADD 300\r\n" * (1_000_000 // SCALE)
# All of them, as a client that sets no limit asks (maxDiagnostics 0), and
# the first 10,000 with the rest counted, as the server sends them unasked.
measure(f"publishing {2 * (1_000_000 // SCALE)} diagnostics", b"", open_doc(findings), published,
        {"maxDiagnostics": 0})
measure(f"publishing the first 10000 of {2 * (1_000_000 // SCALE)} findings", b"", open_doc(findings), published)

for count in (1000, 4000, 16000, 100000):
    count //= SCALE
    text = "h\r\n" + "add\t1\r\n" * count
    diagnostics = [{"code": "tab", "message": "", "range": {"start": {"line": n + 1, "character": 3},
                                                            "end": {"line": n + 1, "character": 4}}} for n in range(count)]
    ask = message({"jsonrpc": "2.0", "id": 5, "method": "textDocument/codeAction", "params": {
        "textDocument": {"uri": "file:///a.src"}, "range": {"start": {"line": 0, "character": 0},
                                                            "end": {"line": count, "character": 0}},
        "context": {"diagnostics": diagnostics}}})
    measure(f"code actions for {count} diagnostics", open_doc(text), ask, answer(5))

# The row of a typical source (as lsp_bench.py's, a finding every tenth
# line): code actions for 10^5 lines with every diagnostic published of them.
lines = 100_000 // SCALE
typical = "benchmark\r\n" + "".join("ADD 300 7\r\n" if n % 10 == 0 else "add %d #%d\r\n" % (n % 256, n % 97)
                                      for n in range(lines))


def ask_all(published_diagnostics):
    return message({"jsonrpc": "2.0", "id": 6, "method": "textDocument/codeAction", "params": {
        "textDocument": {"uri": "file:///a.src"}, "range": {"start": {"line": 0, "character": 0},
                                                            "end": {"line": lines + 1, "character": 0}},
        "context": {"diagnostics": published_diagnostics["params"]["diagnostics"]}}})


measure(f"code actions for the {lines} lines of a typical source with all their diagnostics",
        open_doc(typical), ask_all, answer(6), {"maxDiagnostics": 0})
