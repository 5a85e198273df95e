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

# At most maxDiagnostics diagnostics, and the last one says how many more
# were left out, where the first of them stands; 0 sends them all, and the
# setting can change later.
four = "h\r\nadd 300\r\nadd 301\r\nadd 302\r\nadd 303\r\n"
capped = diagnostics_of(run(initialize(options={"maxDiagnostics": 2}) + open_doc(four) + END)[0])[0]
expect("maxDiagnostics keeps the first", places(capped),
       [("operand-overflow", 1, 4, 1, 5), ("operand-overflow", 2, 4, 2, 5), ("left-out", 3, 4, 3, 4)])
expect("and says how many more", capped[-1]["message"],
       "2 more findings are left out from here on: the server sends at most 2 (the setting maxDiagnostics)")
expect("0 keeps them all", len(diagnostics_of(run(initialize(options={"maxDiagnostics": 0}) + open_doc(four) + END)[0])[0]), 4)
reconfigured = notify("workspace/didChangeConfiguration", {"settings": {"triplet": {"maxDiagnostics": 3}}})
published = diagnostics_of(run(initialize() + open_doc(four) + reconfigured + END)[0])
expect("a new setting republishes with it", [len(d) for d in published], [4, 4])
expect("with one left out", published[1][-1]["message"][:40], "1 more finding is left out from here on:")
refused = run(initialize(options={"maxDiagnostics": "many"}) + END)[0]
expect("a maxDiagnostics that is no whole number", refused[0]["error"]["code"], -32602)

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
# Of a range: the tokens of the lines it touches, the first from the document's start.
ranged = request(13, "textDocument/semanticTokens/range", {"textDocument": {"uri": "file:///a.src"},
                                                           "range": {"start": {"line": 2, "character": 1},
                                                                     "end": {"line": 2, "character": 2}}})
messages, _, _ = run(initialize() + open_doc("h\r\nadd 5 #7 x\r\nsub 1\n2\r\nmov 3\r\n") + ranged + END)
data = next(m for m in messages if m.get("id") == 13)["result"]["data"]
expect("semantic tokens of a range", [data[i:i + 5] for i in range(0, len(data), 5)],
       [[2, 0, 3, 0, 0], [0, 4, 1, 2, 0], [1, 0, 1, 2, 0]])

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
    ("Write 'add' for 'ADD' (record 04 06 08 becomes 02 06 08, and 1 later record changes)", [edit(2, 0, 3, "add")]),
    ("Write a space for the tab (record 05 01 08 becomes 02 02 08)", [edit(3, 3, 4, " ")]),
    ("Leave out the fourth field, which is ignored (the record stays 22 02 03)", [edit(4, 7, 9, "")]),
])
got = actions_for("h\nadd 1\n", [at(0, 1, "lf-line-ends")])
expect("every line end to CR LF", [(a["title"], a["edit"]["changes"]["file:///a.src"]) for a in got],
       [("Convert every line end to CR LF", [edit(0, 1, 1, "\r"), edit(1, 5, 5, "\r")])])
got = actions_for("h\r\nadd # 7\r\n", [at(1, 4, "lone-mark")])
expect("a lone mark joined to its numeral", [(a["title"], a["edit"]["changes"]["file:///a.src"]) for a in got],
       [("Join the mark to its numeral (record 21 01 08 becomes 01 08 01)", [edit(1, 5, 6, "")])])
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

# Clients that send what JSON-RPC and the protocol allow, or what a careless
# client sends: every message gets its one answer, and the session goes on.
# Each group runs on its own: one whose answer is missing fails by itself.
def errors(messages):
    return [(m["id"], m["error"]["code"]) for m in messages if "error" in m]


def answer_to(messages, id):
    return next(m for m in messages if m.get("id") == id and "method" not in m)


def body(text):
    return b"Content-Length: %d\r\n\r\n" % len(text) + text


def case(check):
    try:
        check()
    except Exception as wrong:  # an answer missing, most often
        failures.append(f"{check.__name__}: {type(wrong).__name__}: {wrong}")
    return check


@case
def deep_and_wide_json():
    """Deep JSON, in the id, in the params, in a diagnostic's data: refused,
    never followed down; and a message whose values would take far more
    memory than its size."""
    deep = b"[" * 100000 + b"]" * 100000
    diagnostic = {"code": "tab", "range": {"start": {"line": 1, "character": 3}, "end": {"line": 1, "character": 4}}}
    action = json.dumps({"jsonrpc": "2.0", "id": 4, "method": "textDocument/codeAction", "params": {
        "textDocument": {"uri": "file:///a.src"}, "range": diagnostic["range"], "context": {"diagnostics": [diagnostic]}}})
    action = action.replace('"code": "tab"', '"data": ' + "[" * 60000 + "]" * 60000 + ', "code": "tab"').encode()
    raw = (initialize() + open_doc("h\r\nadd\t1\r\n") + body(b'{"jsonrpc":"2.0","id":' + deep + b',"method":"shutdown"}')
           + body(b'{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":' + deep + b"}")
           + body(action) + request(5, "textDocument/completion", {}) + END)
    messages, status, _ = run(raw)
    expect("deep JSON refused", errors(messages), [(None, -32600), (3, -32600), (4, -32600)])
    expect("and the session goes on", (len(answer_to(messages, 5)["result"]), status), (22, 0))
    wide = b'{"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":[' + b",".join([b"{}"] * 400000) + b"]}"
    expect("wide JSON refused", errors(run(initialize() + body(wide) + END)[0]), [(6, -32600)])


OK = b'{"jsonrpc":"2.0","id":7,"method":"textDocument/completion","params":{}}'


@case
def framing():
    """Any number of digits is a number; a header that cannot be read is
    answered once, and the next message is found, whatever stood between."""
    messages, _, _ = run(initialize() + b"Content-Length: 00000000000%d\r\n\r\n" % len(OK) + OK + END)
    expect("a length of many digits", (errors(messages), len(answer_to(messages, 7)["result"])), ([], 22))
    for header in [b"Content-Length: -5", b"Content-Length: +12", b"Content-Length: 12abc", b"Content-Length :",
                   b"Content-Length:", b'{"jsonrpc": 1}']:
        raw = (initialize() + header + b"\r\n\r\n" + b'{"jsonrpc":"2.0","id":8,"method":"shutdown"}'
               + request(9, "shutdown") + notify("exit"))
        messages, status, _ = run(raw)
        expect(f"after {header!r}: one error", errors(messages), [(None, -32600)])
        expect(f"after {header!r}: the next message", (answer_to(messages, 9)["result"], status), (None, 0))


@case
def a_body_longer_than_its_length():
    """The next header stands right behind the length: what is left over is one error."""
    messages, status, _ = run(initialize() + b"Content-Length: 5\r\n\r\n" + OK + request(9, "shutdown") + notify("exit"))
    expect("a body longer than its length", (len(errors(messages)), answer_to(messages, 9)["result"], status), (2, None, 0))


@case
def positions_out_of_range():
    for line in ["18446744073709551616", "1e30", "-1.5", "-1", '"1"']:
        hover = ('{"jsonrpc":"2.0","id":10,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///a.src"},'
                 '"position":{"line":%s,"character":0}}}' % line).encode()
        messages = run(initialize() + open_doc("h\r\nadd 1\r\n") + body(hover) + END)[0]
        expect("line " + line, errors(messages), [(10, -32602)])


@case
def after_shutdown():
    """Only exit is taken: a request is refused, a notification passed over."""
    messages, status, _ = run(initialize() + request(11, "shutdown") + open_doc("h\r\nadd 300\r\n")
                              + request(12, "textDocument/completion", {}) + notify("exit"))
    expect("a request after shutdown", (errors(messages), status), ([(12, -32600)], 0))
    expect("a didOpen after shutdown", diagnostics_of(messages), [])


@case
def a_failed_initialize():
    """The server stays uninitialized, and a good initialize after it is taken."""
    for params in [None, {"capabilities": 5}, {"capabilities": {"general": {"positionEncodings": "utf-8"}}}]:
        raw = (request(1, "initialize", params) if params is not None
               else body(b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":null}'))
        messages, _, _ = run(raw + request(13, "textDocument/completion", {}) + initialize() + request(14, "shutdown")
                             + notify("exit"))
        expect(f"initialize with {params!r}", errors(messages), [(1, -32602), (13, -32002)])
        expect("then initialize again", answer_to(messages, 14)["result"], None)
    expect("a second initialize", errors(run(initialize() + initialize() + END)[0]), [(1, -32600)])


@case
def ids():
    """Strings and numbers of any size come back exactly as sent; other ids are refused."""
    raw = initialize()
    for id in [b"123456789012345678901", b"-7", b"1.5", b'"x"', b"null", b"{}", b"true", b"[1]", b"1e400"]:
        raw += body(b'{"jsonrpc":"2.0","id":' + id + b',"method":"textDocument/completion","params":{}}')
    messages, _, _ = run(raw + END)
    answered = [m["id"] for m in messages if m.get("id") not in (1, 99)]
    expect("ids echoed", [(i, type(i).__name__) for i in answered[:5]],
           [(123456789012345678901, "int"), (-7, "int"), (1.5, "float"), ("x", "str"), (None, "NoneType")])
    expect("ids refused", errors(messages)[-4:], [(None, -32600)] * 4)


@case
def a_change_taken_whole():
    """A didChange is taken whole or not at all, and one that cannot be taken
    is logged; settings of null say nothing, settings of 5 are logged."""
    change = notify("textDocument/didChange", {"textDocument": {"uri": "file:///a.src", "version": 2}, "contentChanges": [
        {"text": "h\r\nadd 5\r\n"}, {"range": None, "text": "x"}]})
    hover = request(15, "textDocument/hover", {"textDocument": {"uri": "file:///a.src"},
                                               "position": {"line": 1, "character": 0}})
    messages, _, _ = run(initialize() + open_doc("h\r\nadd 300\r\n") + change + hover + END)
    expect("a bad didChange changes nothing", answer_to(messages, 15)["result"]["contents"]["value"][:15], "record 02 2d 01")
    expect("and says so", [m["params"]["message"] for m in messages if m.get("method") == "window/logMessage"],
           ["textDocument/didChange was dropped: 'range' is missing"])
    configured = [notify("workspace/didChangeConfiguration", {"settings": settings}) for settings in [None, 5]]
    messages, _, _ = run(initialize() + open_doc("h\r\nadd 300\r\n") + b"".join(configured) + END)
    expect("settings of null republish", len(diagnostics_of(messages)), 2)
    expect("settings of 5 are logged", len([m for m in messages if m.get("method") == "window/logMessage"]), 1)


@case
def a_byte_within_a_character():
    """A finding's byte within a character: its range starts at that
    character and ends after it; no token runs past the line's cut."""
    tokens = request(16, "textDocument/semanticTokens/full", {"textDocument": {"uri": "file:///a.src"}})
    messages, _, _ = run(initialize() + open_doc("\U0001F600" * 64 + "\r\nadd 1\r\n") + tokens + END)
    expect("a long line's range", [p for p in places(diagnostics_of(messages)[0]) if p[0] == "long-line"],
           [("long-line", 0, 126, 0, 128)])
    expect("the header's token", answer_to(messages, 16)["result"]["data"][:5], [0, 0, 126, 4, 0])


@case
def tokens_of_a_range_far_in():
    """A range's tokens, read on from a saved place thousands of lines in,
    are those of the whole document's on its lines, wide characters and lone
    LFs before them included."""
    def absolute(data):
        line = character = 0
        for at in range(0, len(data), 5):
            step_line, step_character, length, kind, _ = data[at:at + 5]
            character = step_character if step_line else character + step_character
            line += step_line
            yield line, character, length, kind
    text = "h\r\n" + "".join(f"add {n % 300} #{n % 7} \u00e9t\u00e9\r\n" if n % 3 else f"sub {n % 9}\n9\r\n"
                               for n in range(4000))
    full = request(17, "textDocument/semanticTokens/full", {"textDocument": {"uri": "file:///a.src"}})
    ranged = request(18, "textDocument/semanticTokens/range", {"textDocument": {"uri": "file:///a.src"},
                                                               "range": {"start": {"line": 5000, "character": 2},
                                                                         "end": {"line": 5003, "character": 0}}})
    messages, _, _ = run(initialize() + open_doc(text) + full + ranged + END)
    whole = [token for token in absolute(answer_to(messages, 17)["result"]["data"]) if 5000 <= token[0] <= 5003]
    expect("a range's tokens far in", list(absolute(answer_to(messages, 18)["result"]["data"])), whole)
    expect("that range has tokens", len(whole) > 5, True)


@case
def fixes_on_the_whole_line():
    """Quick fixes judged on the whole line and the whole document, their
    titles escaped as the lint's messages are."""
    got = [(a["title"], a["edit"]["changes"]["file:///a.src"])
           for a in actions_for("h\r\nadd 1 2 " + "x" * 300 + "\r\nadd\r\n", [at(1, 8, "fourth-field")])]
    expect("a fourth field past the cut", got,
           [("Leave out the fourth field, which is ignored (the record stays 22 02 03)", [edit(1, 7, 308, "")])])
    titles = [a["title"] for a in actions_for("h\r\nadds 1 " + "1234567" * 50 + "\r\n", [at(1, 0, "unknown-mnemonic")])]
    expect("a mnemonic that moves the cut", titles, ["Write 'add' for 'adds' (record 22 02 d4 becomes 22 02 43)"])
    titles = [a["title"] for a in actions_for("h\r\nsub 1\r\nadx 1\r\nx\r\nx 1\r\nadd 1\r\n",
                                              [at(2, 0, "unknown-mnemonic")])]
    expect("later records", titles,
           ["Write 'add' for 'adx' (record 04 02 01 becomes 02 02 01, and 2 later records change)"])
    got = actions_for("h\nadd 1\n\x1atail\n", [at(0, 1, "lf-line-ends")])
    expect("CR LF up to Ctrl-Z", got[0]["edit"]["changes"]["file:///a.src"], [edit(0, 1, 1, "\r"), edit(1, 5, 5, "\r")])
    titles = [a["title"] for a in actions_for("h\r\ncos\n 1\r\n", [at(1, 0, "unknown-mnemonic"), {**at(1, 0, ""), "code": 5}])]
    expect("control bytes escaped, a number code passed over", titles,
           ["Write 'cos' for 'cos\\x0a' (record 02 02 01 becomes 09 02 01)"])


@case
def every_diagnostic_given_back():
    """A client that sets no limit may send back all it was sent: each of
    20,000 diagnostics (more than the reader would hold as values) gets its
    action, repeating it as it was sent, its members in any order; a
    diagnostic with no range is the request's error, and one whose values
    would take too much memory still refuses the message."""
    count = 20000
    text = "h\r\n" + "add\t1\r\n" * count
    sent = [{"message": "m", **at(n + 1, 3, "tab"), "data": {"z": [n, 1.5], "a": None}} for n in range(count)]
    got = actions_for(text, sent)
    expect("an action for each", len(got), count)
    expect("each repeating its diagnostic", [a["diagnostics"] for a in got] == [[d] for d in sent], True)
    expect("and its fix", got[-1]["edit"]["changes"]["file:///a.src"], [edit(count, 3, 4, " ")])
    ask = request(4, "textDocument/codeAction", {"textDocument": {"uri": "file:///a.src"},
                                                 "range": {"start": {"line": 0, "character": 0},
                                                           "end": {"line": 0, "character": 0}},
                                                 "context": {"diagnostics": [at(1, 3, "tab"), {"code": "tab"}]}})
    wide = json.dumps({"jsonrpc": "2.0", "id": 5, "method": "textDocument/codeAction", "params": {
        "textDocument": {"uri": "file:///a.src"}, "range": at(1, 3, "")["range"],
        "context": {"diagnostics": [{**at(1, 3, "tab"), "data": [{}] * 400000}]}}}).encode()
    messages, status, _ = run(initialize() + open_doc("h\r\nadd\t1\r\n") + ask + body(wide) + END)
    expect("no range, too wide",
           [(m["id"], m["error"]["code"], m["error"]["message"]) for m in messages if "error" in m],
           [(4, -32602, "'range' is missing"), (5, -32600, "the message's values would take too much memory")])
    expect("and the session goes on", status, 0)


# Its command line: --help and -h show the help; anything else is refused, with where help is.
for flag in ["--help", "-h"]:
    done = subprocess.run([SERVER, flag], capture_output=True, timeout=60)
    expect(f"{flag} shows the help", (done.returncode, done.stdout.decode().split("\n")[0], done.stderr),
           (0, "Usage: triplet-lsp [--help | --version]", b""))
done = subprocess.run([SERVER, "--stdio"], capture_output=True, timeout=60)
expect("another option refused", (done.returncode, done.stdout, done.stderr.decode().splitlines()),
       (2, b"", ["triplet-lsp: no options but --help and --version, one at a time; it speaks LSP on its standard "
                 "streams", "Try 'triplet-lsp --help' for more information."]))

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
