"""The we7 web API stand-in, built on fake_web.py (recording, stored
answers, stalls and statuses work as there). One instance over HTTPS
serves the token request, one over HTTP the API; each checks what the we7
client must get right and answers 401 with the reason when it does not
(the reason is also kept as the request's "verdict" in /_log).

Configuration: POST /_set/_we7 a JSON object (forgotten by /_reset):
  apiKey, clientSecret   what the token request must carry
  cookie                 the JSESSIONID value the token answer sets (none
                         when absent)
  accessToken, macKey    the token answer's values; signed requests must
                         carry the token and be signed with the key
  streamingSecret        hashed into the handshake and stream hashes
  sessionId, privateKey  the session the handshake must name; the key the
                         handshake answer hands out
  clockOffsetMs          how far the server clock runs ahead of this one

Checked:
  /oauth/2/token                 client id and secret
  /api/0.1/user/userInfo, /api/0.1/userPlaylistsInfo,
  /api/0.1/radio/userStations, /api/0.1/streaming/streamInfo
                                 the "Authorize" header, recomputed with
                                 hmac and hashlib (parameters sorted stably
                                 by name), nonce and time stamp forms
  /api/0.1/streaming/handshake   the handshake hash
  /api/0.1/streaming/streamInfo  the stream hash, and the expected server
                                 time within 2 s of this server's estimate
                                 ("serverHandshakeTime" 0 before any
                                 handshake)

Usage: fake_we7.py [--cert FILE --key FILE]
       fake_we7.py check HEADER METHOD HOST PORT PATH PARAMS_JSON KEY
         checks one header against a list of [name, value] pairs; prints
         "ok" or the reason. Standard library only.
"""
import base64
import hashlib
import hmac
import json
import os
import re
import sys
import threading
import time
from urllib.parse import unquote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_web  # noqa: E402

SIGNED = {"/api/0.1/user/userInfo", "/api/0.1/userPlaylistsInfo",
          "/api/0.1/radio/userStations", "/api/0.1/streaming/streamInfo"}
STATE_LOCK = threading.Lock()
# (this server's clock, the handshake time answered) of the last handshake
HANDSHAKE = {}


def now_ms():
    return int(time.time() * 1000)


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def raw_params(query):
    """The query's name-value pairs as sent: split at "&" and the first
    "=", then percent-decoded (no "+" for blanks)."""
    pairs = []
    for piece in query.split("&") if query else []:
        name, _, value = piece.partition("=")
        pairs.append((unquote(name), unquote(value)))
    return pairs


def check_authorize(header, method, host, port, path, params, key, token=None):
    """None when the header is the we7 "MAC" header of this request signed
    with key; else the reason."""
    m = re.fullmatch(r"MAC token=([^,]*),timestamp=([^,]*),nonce=([^,]*),signature=([^,]*)",
                     header or "")
    if not m:
        return "no MAC header: %r" % header
    got_token, stamp, nonce, signature = m.groups()
    if not re.fullmatch(r"[0-9a-f]{32}", nonce):
        return "nonce %r" % nonce
    if not re.fullmatch(r"[0-9]{10}000", stamp):
        return "time stamp %r" % stamp
    if token is not None and got_token != token:
        return "token %r" % got_token
    ordered = sorted(params, key=lambda p: p[0].encode("utf-16-be"))
    lines = [got_token, stamp, nonce, "", method, host, port, path]
    lines += ["%s=%s" % (n, v) for n, v in ordered]
    normalized = "".join(line + "\n" for line in lines)
    expected = base64.b64encode(hmac.new(key.encode("utf-8"), normalized.encode("utf-8"),
                                         hashlib.sha1).digest()).decode()
    if not hmac.compare_digest(expected, signature):
        return "signature"
    return None


class We7Handler(fake_web.WebHandler):
    def config(self):
        with fake_web.LOCK:
            text = fake_web.STORED.get("/_we7")
        return json.loads(text) if text else {}

    def refuse(self, reason):
        with fake_web.LOCK:
            self.record["verdict"] = reason
        self.answer(401, reason, "text/plain")
        return True

    def route(self, parts, stored, attempt):
        path = parts.path
        params = raw_params(parts.query)
        values = dict(params)
        config = self.config()
        special = stored is not None and stored.split(" ")[0] in ("STATUS", "STALL", "REDIRECT",
                                                                 "DELAY")
        if path == "/oauth/2/token":
            if "apiKey" in config and values.get("client_id") != config["apiKey"]:
                return self.refuse("client id")
            if "clientSecret" in config and values.get("client_secret") != config["clientSecret"]:
                return self.refuse("client secret")
            if special:
                return False
            body = stored if stored is not None else json.dumps({
                "access_token": config.get("accessToken", ""), "refresh_token": "refresh",
                "secret": config.get("macKey", "")})
            extra = {}
            if config.get("cookie"):
                extra["Set-Cookie"] = "JSESSIONID=%s; Path=/; Secure; HttpOnly" % config["cookie"]
            self.answer(200, body.encode("latin-1"), "application/json", extra)
            return True
        if path in SIGNED:
            reason = check_authorize(self.headers.get("Authorize"), self.command, "127.0.0.1",
                                     str(self.server.server_address[1]), path, params,
                                     config.get("macKey", ""), config.get("accessToken"))
            if reason:
                return self.refuse(reason)
        if path == "/api/0.1/streaming/handshake":
            wanted = md5(config.get("sessionId", "") + config.get("streamingSecret", ""))
            if values.get("handshakeHash") != wanted:
                return self.refuse("handshake hash")
            if values.get("sessionId") != config.get("sessionId", ""):
                return self.refuse("session id")
            if special:
                return False
            answered = now_ms() + int(config.get("clockOffsetMs", 0))
            body = stored if stored is not None else json.dumps(
                {"handshakeTime": answered, "privateKey": config.get("privateKey", "")})
            with STATE_LOCK:
                HANDSHAKE.clear()
                HANDSHAKE.update(local=now_ms(), answered=answered)
            self.answer(200, body.encode("latin-1"), "application/json")
            return True
        if path == "/api/0.1/streaming/streamInfo":
            with STATE_LOCK:
                shake = dict(HANDSHAKE)
            if values.get("serverHandshakeTime") == "0" and not shake:
                estimate, key = now_ms(), ""
            elif shake and values.get("serverHandshakeTime") == str(shake["answered"]):
                estimate = now_ms() - shake["local"] + shake["answered"]
                key = config.get("privateKey", "")
            else:
                return self.refuse("server handshake time %r" % values.get("serverHandshakeTime"))
            try:
                expected = int(values.get("expectedServerTime", ""))
            except ValueError:
                return self.refuse("expected server time")
            if abs(expected - estimate) > 2000:
                return self.refuse("expected server time off by %d ms" % (expected - estimate))
            wanted = md5(values.get("trackId", "") + values.get("expectedServerTime", "") + key
                         + config.get("streamingSecret", ""))
            if values.get("streamHash") != wanted:
                return self.refuse("stream hash")
            if special:
                return False
            body = stored if stored is not None else json.dumps(
                {"streamLocation": "http://stream.invalid/%s.mp3" % values.get("trackId", "")})
            self.answer(200, body.encode("latin-1"), "application/json")
            return True
        return False


def reset_state():
    with STATE_LOCK:
        HANDSHAKE.clear()


fake_web.RESET_HOOKS.append(reset_state)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "check":
        header, method, host, port, path, params, key = sys.argv[2:9]
        reason = check_authorize(header, method, host, port, path,
                                 [tuple(p) for p in json.loads(params)], key)
        print(reason or "ok")
    else:
        fake_web.main(We7Handler)
