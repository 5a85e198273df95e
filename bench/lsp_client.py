"""The framing a benchmark's client speaks to triplet-lsp."""
import json


def frame(message):
    """A message, as JSON behind its Content-Length header."""
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_message(stream):
    return json.loads(read_body(stream))


def read_body(stream):
    """A message's bytes, not yet read as JSON."""
    length = 0
    while True:
        line = stream.readline()
        if line in (b"\r\n", b""):
            break
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    return stream.read(length)
