#!/usr/bin/env python3
"""A small media server on 127.0.0.1 for the ContentDirectory client's
tests, written with the standard library only. Its containers misbehave on
purpose:

  "big"    250 tracks, paged as asked
  "stuck"  ignores StartingIndex and always answers the first 100 of 500
  "dups"   lists one id twice
  "flaky"  answers its first Browse with a SOAP fault, later ones properly
  "mismatch" answers BrowseMetadata with another object's id
  "slow"   250 tracks, each page answered after 900 ms
  "mute"   3 tracks, answered after 4000 ms
  "album"  a music album of 3 tracks (one of 3725 s)

A Search answers, in order: a track titled after the first quoted value
of its criteria ("Hit <value>"), a container, the same track again and a
second track; a criteria whose first value begins with "late" is answered
after 1500 ms.

Prints "PORT <n>" once listening. GET /log returns the SOAP requests
received (action and arguments, entities decoded) as JSON.
"""
import html
import json
import re
import sys
import threading
import time
from xml.sax.saxutils import escape

import fake_http

DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <specVersion><major>1</major><minor>0</minor></specVersion>
 <device>
  <deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
  <friendlyName>Paging Server</friendlyName>
  <UDN>uuid:0c0c0c0c-1111-2222-3333-444444444444</UDN>
  <serviceList><service>
   <serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
   <serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>
   <SCPDURL>/cd.xml</SCPDURL><controlURL>/ctl</controlURL><eventSubURL>/evt</eventSubURL>
  </service></serviceList>
 </device>
</root>
"""


def arg(name, direction, variable):
    return ("<argument><name>%s</name><direction>%s</direction>"
            "<relatedStateVariable>%s</relatedStateVariable></argument>" % (name, direction, variable))


def action(name, args):
    return "<action><name>%s</name><argumentList>%s</argumentList></action>" % (name, "".join(args))


OUT_PAGE = [arg("Result", "out", "A_ARG_TYPE_Result"), arg("NumberReturned", "out", "A_ARG_TYPE_Count"),
            arg("TotalMatches", "out", "A_ARG_TYPE_Count"), arg("UpdateID", "out", "A_ARG_TYPE_UpdateID")]
SCPD = """<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList>%s%s%s</actionList>
<serviceStateTable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_ObjectID</name><dataType>string</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_Result</name><dataType>string</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_BrowseFlag</name><dataType>string</dataType>
  <allowedValueList><allowedValue>BrowseMetadata</allowedValue><allowedValue>BrowseDirectChildren</allowedValue></allowedValueList></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_Filter</name><dataType>string</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_SortCriteria</name><dataType>string</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_SearchCriteria</name><dataType>string</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_Index</name><dataType>ui4</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_Count</name><dataType>ui4</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>A_ARG_TYPE_UpdateID</name><dataType>ui4</dataType></stateVariable>
 <stateVariable sendEvents="no"><name>SearchCapabilities</name><dataType>string</dataType></stateVariable>
</serviceStateTable></scpd>
""" % (
    action("Browse", [arg("ObjectID", "in", "A_ARG_TYPE_ObjectID"), arg("BrowseFlag", "in", "A_ARG_TYPE_BrowseFlag"),
                      arg("Filter", "in", "A_ARG_TYPE_Filter"), arg("StartingIndex", "in", "A_ARG_TYPE_Index"),
                      arg("RequestedCount", "in", "A_ARG_TYPE_Count"),
                      arg("SortCriteria", "in", "A_ARG_TYPE_SortCriteria")] + OUT_PAGE),
    action("Search", [arg("ContainerID", "in", "A_ARG_TYPE_ObjectID"),
                      arg("SearchCriteria", "in", "A_ARG_TYPE_SearchCriteria"),
                      arg("Filter", "in", "A_ARG_TYPE_Filter"), arg("StartingIndex", "in", "A_ARG_TYPE_Index"),
                      arg("RequestedCount", "in", "A_ARG_TYPE_Count"),
                      arg("SortCriteria", "in", "A_ARG_TYPE_SortCriteria")] + OUT_PAGE),
    action("GetSearchCapabilities", [arg("SearchCaps", "out", "SearchCapabilities")]))

DIDL = ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">'
        '%s</DIDL-Lite>')

CONTAINERS = {"big": 250, "stuck": 500, "dups": 3, "flaky": 5, "slow": 250, "mute": 3, "album": 3}
DELAYS = {"slow": 0.9, "mute": 4.0}


def container(cid, count, title):
    kind = "object.container.album.musicAlbum" if cid == "album" else "object.container.storageFolder"
    return ('<container id="%s" parentID="0" childCount="%d"><dc:title>%s</dc:title>'
            '<upnp:class>%s</upnp:class></container>' % (cid, count, title, kind))


def track(iid, n, size=None, title=None, duration="0:03:25.500"):
    return ('<item id="%s" parentID="x"><dc:title>%s</dc:title>'
            '<upnp:class>object.item.audioItem.musicTrack</upnp:class>'
            '<upnp:artist>Artist %d</upnp:artist><upnp:album>Album %d</upnp:album>'
            '<upnp:originalTrackNumber>%d</upnp:originalTrackNumber>'
            '<res size="%d" duration="%s" protocolInfo="http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01">'
            'http://127.0.0.1/t/%s.mp3</res></item>'
            % (iid, escape(title or "Track %d" % n), n % 7, n % 5, n, size or 1000 + n, duration, iid))


def first_value(criteria):
    """The first quoted string of a search criteria, unescaped."""
    found = re.search(r'"((?:[^"\\]|\\.)*)"', criteria)
    return re.sub(r"\\(.)", r"\1", found.group(1)) if found else ""


log = []
lock = threading.Lock()
flaky_failed = [False]


def children(cid, start, count):
    total = CONTAINERS.get(cid, 0)
    if cid == "0":
        entries = [container(c, n, c) for c, n in CONTAINERS.items()]
        return entries[start:start + count], len(CONTAINERS)
    if cid == "stuck":
        return [track("stuck/%d" % i, i) for i in range(100)], total
    if cid == "album":
        entries = [track("album/0", 1, duration="0:01:05"), track("album/1", 2, duration="1:02:05"),
                   track("album/2", 3)]
        return entries[start:start + count], total
    if cid == "dups":
        entries = [track("dups/0", 0), track("dups/0", 0), track("dups/1", 1)]
        return entries[start:start + count], total
    ids = range(start, min(total, start + count))
    return [track("%s/%d" % (cid, i), i, 3000000000 if i == 0 else None) for i in ids], total


class Handler(fake_http.Handler):
    def do_GET(self):
        if self.path == "/log":
            with lock:
                return self.answer(200, json.dumps(log), "application/json")
        if self.path == "/desc.xml":
            return self.answer(200, DESCRIPTION)
        if self.path == "/cd.xml":
            return self.answer(200, SCPD)
        self.answer(404, "")

    def soap(self, name, values):
        body = "".join("<%s>%s</%s>" % (k, escape(str(v)), k) for k, v in values)
        self.answer(200, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                         '<s:Body><u:%sResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">%s'
                         '</u:%sResponse></s:Body></s:Envelope>' % (name, body, name))

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        text = self.rfile.read(length).decode()
        name = self.headers.get("SOAPACTION", "").strip('"').split("#")[-1]
        args = {k: html.unescape(v) for k, v in re.findall(r"<(\w+)>([^<]*)</\1>", text)}
        with lock:
            log.append({"action": name, "args": args})
        if name == "GetSearchCapabilities":
            return self.soap(name, [("SearchCaps", "dc:title,upnp:artist")])
        if name == "Search":
            value = first_value(args.get("SearchCriteria", ""))
            if value.startswith("late"):
                time.sleep(1.5)
            hit = track("s/1", 1, title="Hit " + value)
            entries = [hit, container("s/c", 0, "c"), hit, track("s/2", 2)]
            return self.soap(name, [("Result", DIDL % "".join(entries)), ("NumberReturned", 3),
                                    ("TotalMatches", 3), ("UpdateID", 1)])
        oid = args.get("ObjectID", "")
        if args.get("BrowseFlag") == "BrowseMetadata":
            if oid == "0":
                entry = container("0", len(CONTAINERS), "Root")
            elif oid == "mismatch":
                entry = track("other", 1)
            else:
                entry = track(oid, 7)
            return self.soap(name, [("Result", DIDL % entry), ("NumberReturned", 1),
                                    ("TotalMatches", 1), ("UpdateID", 1)])
        if oid == "flaky" and not flaky_failed[0]:
            flaky_failed[0] = True
            return self.answer(500, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                                    '<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>'
                                    '<detail><UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>720</errorCode>'
                                    '<errorDescription>Cannot process</errorDescription></UPnPError></detail>'
                                    '</s:Fault></s:Body></s:Envelope>')
        time.sleep(DELAYS.get(oid, 0))
        entries, total = children(oid, int(args.get("StartingIndex", 0)), int(args.get("RequestedCount", 0)))
        self.soap(name, [("Result", DIDL % "".join(entries)), ("NumberReturned", len(entries)),
                         ("TotalMatches", total), ("UpdateID", 1)])


def main():
    fake_http.serve(Handler)


if __name__ == "__main__":
    sys.exit(main())
