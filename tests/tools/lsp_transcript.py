#!/usr/bin/env python3
"""triplet-lsp driven as an editor drives it: JSON-RPC messages in, the
answers checked against what the rules say, byte for byte where they say it.

    lsp_transcript.py TRIPLET-LSP TRIPLET-LINT
"""
import json
import pathlib
import subprocess
import sys

SERVER = sys.argv[1]
LINT = sys.argv[2]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def run(raw):
    """Sends `raw` bytes and reads every message back, with the exit status."""
    done = subprocess.run([SERVER], input=raw, capture_output=True, timeout=60)
    out, messages = done.stdout, []
    while out:
        head, _, rest = out.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        messages.append(json.loads(rest[:length]))
        out = rest[length:]
    return messages, done.returncode, done.stderr.decode()


def request(id, method, params=None):
    message = {"jsonrpc": "2.0", "id": id, "method": method}
    if params is not None:
        message["params"] = params
    return frame(message)


def notify(method, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if params is not None:
        message["params"] = params
    return frame(message)


def initialize(encodings=None, options=None):
    capabilities = {"general": {"positionEncodings": encodings}} if encodings else {}
    params = {"capabilities": capabilities}
    if options is not None:
        params["initializationOptions"] = options
    return request(1, "initialize", params) + notify("initialized", {})


def open_doc(text, uri="file:///a.src"):
    return notify("textDocument/didOpen",
                  {"textDocument": {"uri": uri, "languageId": "triplet", "version": 1, "text": text}})


def diagnostics_of(messages):
    return [m["params"]["diagnostics"] for m in messages if m.get("method") == "textDocument/publishDiagnostics"]


def places(diagnostics):
    return [(d["code"], d["range"]["start"]["line"], d["range"]["start"]["character"],
             d["range"]["end"]["line"], d["range"]["end"]["character"]) for d in diagnostics]


END = request(99, "shutdown") + notify("exit")

# The lifecycle: answered in order, 0 after shutdown, 1 without it, 1 at the end of input.
messages, status, _ = run(initialize() + END)
expect("initialize answers", messages[0]["id"], 1)
expect("the encoding by default", messages[0]["result"]["capabilities"]["positionEncoding"], "utf-16")
expect("shutdown answers null", messages[1], {"jsonrpc": "2.0", "id": 99, "result": None})
expect("exit after shutdown", status, 0)
expect("exit without shutdown", run(initialize() + notify("exit"))[1], 1)
expect("the end of the input", run(initialize())[1], 1)

# Before initialize, a request is refused and a notification passed over.
messages, _, _ = run(notify("textDocument/didOpen", {}) + request(5, "textDocument/hover", {}) + initialize() + END)
expect("a request before initialize", messages[0]["error"]["code"], -32002)
expect("its id", messages[0]["id"], 5)

# Malformed input: a parse error, a header with no length, an unknown method; the server goes on.
raw = (initialize() + b"Content-Length: 5\r\n\r\n{oops" + b"X-Other: 1\r\n\r\n" + request(7, "no/such")
       + request(8, "textDocument/hover", {"textDocument": {"uri": 3}}) + END)
messages, status, _ = run(raw)
codes = [m["error"]["code"] for m in messages if "error" in m]
expect("parse error, no length, no method, bad params", codes, [-32700, -32600, -32601, -32602])
expect("and it ends well", status, 0)
oversized = initialize() + b"Content-Length: 99999999999\r\n\r\n" + END
expect("a length over the limit", [m["error"]["code"] for m in run(oversized)[0] if "error" in m], [-32600])

# Diagnostics on the editor's lines: a lone LF starts a line for the editor,
# so the overflow of the translator's line 2 stands on the editor's line 3;
# the LF's own range is its line break, up to the next line's start.
text = "h\r\nx\nadd 300\r\n"
messages, _, _ = run(initialize() + open_doc(text) + END)
expect("diagnostics after a lone LF", places(diagnostics_of(messages)[0]),
       [("unknown-mnemonic", 1, 0, 1, 1), ("lone-lf", 1, 1, 2, 0), ("operand-overflow", 2, 4, 2, 5)])
expect("the lint's words", diagnostics_of(messages)[0][2]["message"],
       "'300' is worth 300, taken modulo 256: the value is 44; the translator reads this as line 2, record 1")

# Columns in UTF-16 units by default, in bytes where the client offers UTF-8:
# a character outside the BMP takes two units, four bytes.
text = "h\r\n\U0001F600 300\r\n"
utf16 = places(diagnostics_of(run(initialize() + open_doc(text) + END)[0])[0])
utf8 = places(diagnostics_of(run(initialize(["utf-8", "utf-16"]) + open_doc(text) + END)[0])[0])
expect("UTF-16 columns", [p for p in utf16 if p[0] == "operand-overflow"], [("operand-overflow", 1, 3, 1, 4)])
expect("UTF-8 columns", [p for p in utf8 if p[0] == "operand-overflow"], [("operand-overflow", 1, 5, 1, 6)])

# An edit of one line, and kinds left out by the client's settings.
edit = notify("textDocument/didChange", {"textDocument": {"uri": "file:///a.src", "version": 2}, "contentChanges": [
    {"range": {"start": {"line": 1, "character": 4}, "end": {"line": 1, "character": 7}}, "text": "5"}]})
messages, _, _ = run(initialize() + open_doc("h\r\nadd 300\r\n") + edit + END)
expect("an incremental edit mends the finding", diagnostics_of(messages)[-1], [])
silenced = initialize(options={"noWarn": ["operand-overflow"]}) + open_doc("h\r\nadd 300\r\n") + END
expect("noWarn leaves a kind out", diagnostics_of(run(silenced)[0])[0], [])

# Hover: the record of the line, where it stands, and the values carried in.
hover = request(3, "textDocument/hover", {"textDocument": {"uri": "file:///a.src"},
                                         "position": {"line": 2, "character": 1}})
messages, _, _ = run(initialize() + open_doc("demo 1\r\nadd 5 #7\r\nsub #255\r\n") + hover + END)
said = next(m for m in messages if m.get("id") == 3)["result"]["contents"]["value"]
expect("hover on an instruction line", said,
       "record 02 00 08 at code offset 0x0000000b; carried in: operation code 1, operands 5 and 7; "
       "leaves operation code 1")

# Completion: the 22 mnemonics, each with its base code.
messages, _, _ = run(initialize() + open_doc("h\r\n") + request(4, "textDocument/completion", {
    "textDocument": {"uri": "file:///a.src"}, "position": {"line": 1, "character": 0}}) + END)
items = next(m for m in messages if m.get("id") == 4)["result"]
expect("22 mnemonics", len(items), 22)
expect("the first", (items[0]["label"], items[0]["detail"]), ("add", "base code 0"))
expect("the last", (items[21]["label"], items[21]["detail"]), ("ifgoto", "base code 22"))

# Inlay hints: each instruction line's record and code offset, at its end,
# on the editor's line where the translator's line ends.
text = "demo 1\r\nadd 5 #7\r\nx\nsub #255\r\n"
hints = request(6, "textDocument/inlayHint", {"textDocument": {"uri": "file:///a.src"},
                                              "range": {"start": {"line": 0, "character": 0},
                                                        "end": {"line": 9, "character": 0}}})
messages, _, _ = run(initialize() + open_doc(text) + hints + END)
got = [(h["position"]["line"], h["position"]["character"], h["label"])
       for h in next(m for m in messages if m.get("id") == 6)["result"]]
expect("inlay hints", got, [(1, 8, "02 06 08 @000008"), (3, 8, "02 00 08 @00000b")])

# Formatting: each line the simplest that gives its record, its line end
# left as it was; the header and what follows Ctrl-Z as they were.
text = "h\r\nADD 5 #7\r\nx\nadd 1\r\nsub 3\r\nmov 300\x1atail"
fmt = request(9, "textDocument/formatting", {"textDocument": {"uri": "file:///a.src"}, "options": {}})
messages, _, _ = run(initialize() + open_doc(text) + fmt + END)
edits = [((e["range"]["start"]["line"], e["range"]["start"]["character"]),
          (e["range"]["end"]["line"], e["range"]["end"]["character"]), e["newText"])
         for e in next(m for m in messages if m.get("id") == 9)["result"]]
expect("the simplest lines", edits, [((1, 0), (1, 8), "add 5 #7"), ((2, 0), (3, 5), "sub 1"),
                                     ((5, 0), (5, 7), "mov 44")])
messages, _, _ = run(initialize() + open_doc("h\r\nadd 5 #7\r\n") + fmt + END)
expect("a document already formatted", next(m for m in messages if m.get("id") == 9)["result"], [])

# A range: the lines it touches, read with the values the lines before it
# carry; an empty range is the line it stands in.
def range_edits(start, end):
    ask = request(10, "textDocument/rangeFormatting",
                  {"textDocument": {"uri": "file:///a.src"}, "options": {},
                   "range": {"start": {"line": start[0], "character": start[1]},
                             "end": {"line": end[0], "character": end[1]}}})
    messages, _, _ = run(initialize() + open_doc(text) + ask + END)
    return [((e["range"]["start"]["line"], e["range"]["start"]["character"]),
             (e["range"]["end"]["line"], e["range"]["end"]["character"]), e["newText"])
            for e in next(m for m in messages if m.get("id") == 10)["result"]]


expect("a range's lines", range_edits((3, 2), (5, 1)), [((2, 0), (3, 5), "sub 1"), ((5, 0), (5, 7), "mov 44")])
expect("an empty range", range_edits((1, 3), (1, 3)), [((1, 0), (1, 8), "add 5 #7")])
expect("a range up to a line's start", range_edits((2, 0), (5, 0)), [((2, 0), (3, 5), "sub 1")])

# Semantic tokens: the header line, the mnemonic, the mark, the numerals and
# the ignored text, each relative to the one before; a lone LF splits one.
tokens = request(11, "textDocument/semanticTokens/full", {"textDocument": {"uri": "file:///a.src"}})
messages, _, _ = run(initialize() + open_doc("h\r\nadd 5 #7 x\r\nsub 1\n2\r\n") + tokens + END)
data = next(m for m in messages if m.get("id") == 11)["result"]["data"]
expect("semantic tokens", [data[i:i + 5] for i in range(0, len(data), 5)],
       [[0, 0, 1, 4, 0], [1, 0, 3, 0, 0], [0, 4, 1, 2, 0], [0, 2, 1, 1, 0], [0, 1, 1, 2, 0], [0, 2, 1, 3, 0],
        [1, 0, 3, 0, 0], [0, 4, 1, 2, 0], [1, 0, 1, 2, 0]])

# Code actions: the one obvious mending of a finding, saying what it does to
# the line's record.
def actions_for(text, diagnostics):
    ask = request(12, "textDocument/codeAction", {"textDocument": {"uri": "file:///a.src"},
                                                  "range": {"start": {"line": 0, "character": 0},
                                                            "end": {"line": 0, "character": 0}},
                                                  "context": {"diagnostics": diagnostics}})
    messages, _, _ = run(initialize() + open_doc(text) + ask + END)
    return next(m for m in messages if m.get("id") == 12)["result"]


def at(line, character, code):
    return {"range": {"start": {"line": line, "character": character}, "end": {"line": line, "character": character + 1}},
            "code": code, "message": ""}


text = "h\r\nsub 1\r\nADD 5 #7\r\nadd\t1\r\nadd 1 2 3\r\n"
got = [(a["title"], a["edit"]["changes"]["file:///a.src"])
       for a in actions_for(text, [at(2, 0, "unknown-mnemonic"), at(3, 3, "tab"), at(4, 8, "fourth-field")])]
def edit(line, start, end, new):
    return {"range": {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}}, "newText": new}
expect("quick fixes", got, [
    ("Write 'add' for 'ADD' (record 04 06 08 becomes 02 06 08)", [edit(2, 0, 3, "add")]),
    ("Write a space for the tab (record 05 01 08 becomes 02 02 08)", [edit(3, 3, 4, " ")]),
    ("Leave out the fourth field, which is ignored (the record stays 22 02 03)", [edit(4, 7, 9, "")]),
])
got = actions_for("h\nadd 1\n", [at(0, 1, "lf-line-ends")])
expect("every line end to CR LF", [(a["title"], a["edit"]["changes"]["file:///a.src"]) for a in got],
       [("Convert every line end to CR LF", [edit(0, 1, 1, "\r"), edit(1, 5, 5, "\r")])])
expect("no fix where none is obvious", actions_for("h\r\nxyz 1\r\n", [at(1, 0, "unknown-mnemonic")]), [])

# The server and triplet-lint give the same findings on the same lines, with
# UTF-8 positions (bytes, as the lint's columns count): for these sources and
# for every one the project keeps, the examples and the lint fuzzer's corpus.
ROOT = pathlib.Path(__file__).resolve().parents[2]
kept = [path.read_bytes().decode() for path in sorted((ROOT / "examples").glob("*.src"))
        + sorted((ROOT / "fuzz" / "corpus" / "lint").iterdir())]
for text in ["h\r\nadd 5 #7\r\ngoto\r\n", "h\nadd 5\n", "h\r\nadd 5\n6\r\n", "h\r\nx\nadd 300\r\nsub 300\r\n\n\r\n",
             "h\r\r\n\nadd 1a\r\n", "h\r\n sin 3\r\nADD\t1 2 3\r\nadd ##5\r\n", "h" * 300 + "\r\n" + "a" * 270 + "\r\n",
             "h\nadd 1 2\n\x1a\r\n", "h\r\nadd 1\x1amore\r\n", "h\r\n\u00e9\u00e9 300\r\n\r\n"] + kept:
    lint = subprocess.run([LINT, "-"], input=text.encode(), capture_output=True, timeout=60).stdout.decode()
    from_lint = []
    for row in lint.splitlines():
        where, _, rest = row.partition(": warning: ")
        _, line, column = where.rsplit(":", 2)
        from_lint.append((int(line) - 1, int(column) - 1, rest[rest.rindex("[") + 1:-1]))
    diagnostics = diagnostics_of(run(initialize(["utf-8"]) + open_doc(text) + END)[0])[0]
    from_server = [(d["range"]["start"]["line"], d["range"]["start"]["character"], d["code"]) for d in diagnostics]
    expect("the lint's findings for " + repr(text[:20]), sorted(from_server), sorted(from_lint))

# A closed input ends the server with 2 and one message, as the companions end.
done = subprocess.run(["sh", "-c", f"exec '{SERVER}' <&-"], capture_output=True, timeout=60)
expect("a closed input", (done.returncode, done.stderr.decode()), (2, "triplet-lsp: standard input: Bad file descriptor\n"))

# A closed output ends the server with 2 and one message.
done = subprocess.run(["sh", "-c", f"exec '{SERVER}' >&-"], input=initialize(), capture_output=True, timeout=60)
expect("a closed output", done.returncode, 2)
expect("its message", done.stderr.decode().startswith("triplet-lsp: standard output:"), True)

for failure in failures:
    print(failure)
print(f"{'FAILED' if failures else 'passed'}: the server's transcripts")
sys.exit(1 if failures else 0)
