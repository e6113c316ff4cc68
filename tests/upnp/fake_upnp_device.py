#!/usr/bin/env python3
"""A small UPnP device on 127.0.0.1 for the model's tests: a description with
one embedded device, a ContentDirectory-like SCPD, SOAP control and GENA
eventing. Written with the standard library only, as a second
implementation of the protocols.

Prints "PORT <n>" once listening. GET /log returns what it received as JSON;
POST /notify?sid=<sid> sends the request body as a NOTIFY to that
subscriber; POST /notify-raw?sid=<sid>&nosid=1 sends one without SID.
"""
import argparse
import http.client
import json
import sys
import threading
import time
import urllib.parse
import uuid

import fake_http

ROOT_UDN = "uuid:11111111-2222-3333-4444-555555555555"
EMBEDDED_UDN = "uuid:66666666-7777-8888-9999-000000000000"

DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <specVersion><major>1</major><minor>0</minor></specVersion>
 <device>
  <deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
  <friendlyName>Fake Server</friendlyName>
  <manufacturer>tests</manufacturer>
  <modelName>fake</modelName>
  <UDN>{root}</UDN>
  <iconList><icon><mimetype>image/png</mimetype><width>1</width><height>1</height>
   <depth>24</depth><url>/icon.png</url></icon></iconList>
  <serviceList>
   <service>
    <serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
    <serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>
    <SCPDURL>/cd.xml</SCPDURL>
    <controlURL>/ctl</controlURL>
    <eventSubURL>/evt</eventSubURL>
   </service>
  </serviceList>
  <deviceList>
   <device>
    <deviceType>urn:schemas-upnp-org:device:Inner:1</deviceType>
    <friendlyName>Inner</friendlyName>
    <UDN>{embedded}</UDN>
   </device>
  </deviceList>
 </device>
</root>
""".format(root=ROOT_UDN, embedded=EMBEDDED_UDN)

SCPD = """<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0">
 <specVersion><major>1</major><minor>0</minor></specVersion>
 <actionList>
  <action><name>Browse</name><argumentList>
   <argument><name>ObjectID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_ObjectID</relatedStateVariable></argument>
   <argument><name>BrowseFlag</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_BrowseFlag</relatedStateVariable></argument>
   <argument><name>Filter</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Filter</relatedStateVariable></argument>
   <argument><name>StartingIndex</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Index</relatedStateVariable></argument>
   <argument><name>RequestedCount</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
   <argument><name>SortCriteria</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_SortCriteria</relatedStateVariable></argument>
   <argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
   <argument><name>NumberReturned</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
   <argument><name>TotalMatches</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
   <argument><name>UpdateID</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_UpdateID</relatedStateVariable></argument>
  </argumentList></action>
  <action><name>Swapped</name><argumentList>
   <argument><name>First</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
   <argument><name>Second</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
  </argumentList></action>
  <action><name>Fail</name></action>
  <action><name>Hang</name></action>
 </actionList>
 <serviceStateTable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_ObjectID</name><dataType>string</dataType></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_Result</name><dataType>string</dataType></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_BrowseFlag</name><dataType>string</dataType>
   <allowedValueList><allowedValue>BrowseMetadata</allowedValue><allowedValue>BrowseDirectChildren</allowedValue></allowedValueList></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_Filter</name><dataType>string</dataType><defaultValue>*</defaultValue></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_SortCriteria</name><dataType>string</dataType></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_Index</name><dataType>ui4</dataType></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_Count</name><dataType>ui4</dataType><defaultValue>7</defaultValue></stateVariable>
  <stateVariable sendEvents="no"><name>A_ARG_TYPE_UpdateID</name><dataType>ui4</dataType></stateVariable>
  <stateVariable sendEvents="yes"><name>SystemUpdateID</name><dataType>ui4</dataType></stateVariable>
  <stateVariable sendEvents="yes"><name>ContainerUpdateIDs</name><dataType>string</dataType></stateVariable>
 </serviceStateTable>
</scpd>
"""

BROWSE_RESPONSE = """<?xml version="1.0" encoding="utf-8"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<s:Body><u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">
<Result>&lt;DIDL-Lite/&gt;</Result><NumberReturned>0</NumberReturned><TotalMatches>3</TotalMatches><UpdateID>42</UpdateID>
</u:BrowseResponse></s:Body></s:Envelope>"""

SWAPPED_RESPONSE = """<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>
<u:SwappedResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1"><First>1</First><Second>2</Second>
</u:SwappedResponse></s:Body></s:Envelope>""".replace("<First>1</First><Second>2</Second>",
                                                      "<Second>2</Second><First>1</First>")

FAULT_RESPONSE = """<?xml version="1.0"?>
<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>
<detail><UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>701</errorCode>
<errorDescription>No such object</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>"""

log = []
log_lock = threading.Lock()
subscribers = {}  # sid -> callback URL
stop = threading.Event()


def send_notify(callback, sid, body, with_sid=True):
    url = urllib.parse.urlsplit(callback)
    conn = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=10)
    headers = {"Content-Type": 'text/xml; charset="utf-8"', "NT": "upnp:event",
               "NTS": "upnp:propchange", "SEQ": "0"}
    if with_sid:
        headers["SID"] = sid
    try:
        conn.request("NOTIFY", url.path or "/", body=body.encode(), headers=headers)
        status = conn.getresponse().status
    except OSError as e:
        status = str(e)
    finally:
        conn.close()
    with log_lock:
        log.append({"method": "SENT-NOTIFY", "path": callback, "headers": {"SID": sid},
                    "body": body, "status": status})


class Handler(fake_http.Handler):
    timeout_value = "Second-1800"
    notify_initial = True

    def record(self, body=b""):
        with log_lock:
            log.append({"method": self.command, "path": self.path,
                        "headers": {k: v for k, v in self.headers.items()},
                        "body": body.decode("utf-8", "replace")})

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        if self.path == "/log":
            with log_lock:
                data = json.dumps(log).encode()
            return self.answer(200, data, "application/json")
        self.record()
        if self.path == "/desc.xml":
            return self.answer(200, DESCRIPTION.encode())
        if self.path == "/cd.xml":
            return self.answer(200, SCPD.encode())
        if self.path == "/icon.png":
            return self.answer(200, b"\x89PNG-fake", "image/png")
        self.answer(404)

    def do_POST(self):
        body = self.read_body()
        if self.path.startswith("/notify"):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            sid = query["sid"][0]
            callback = subscribers.get(sid) or query.get("callback", [""])[0]
            send_notify(callback, sid, body.decode(), "nosid" not in query)
            with log_lock:
                status = log[-1]["status"]
            return self.answer(200, str(status).encode(), "text/plain")
        self.record(body)
        action = self.headers.get("SOAPACTION", "").split("#")[-1].strip('"')
        if action == "Browse":
            return self.answer(200, BROWSE_RESPONSE.encode())
        if action == "Swapped":
            return self.answer(200, SWAPPED_RESPONSE.encode())
        if action == "Fail":
            return self.answer(500, FAULT_RESPONSE.encode())
        if action == "Hang":
            stop.wait(60)
            return
        self.answer(401)

    def do_SUBSCRIBE(self):
        self.record(self.read_body())
        sid = self.headers.get("SID")
        if sid:
            if sid not in subscribers:
                return self.answer(412)
            return self.answer(200, extra={"SID": sid, "TIMEOUT": Handler.timeout_value})
        callback = (self.headers.get("CALLBACK") or "").strip("<>")
        sid = "uuid:" + str(uuid.uuid4())
        subscribers[sid] = callback
        self.answer(200, extra={"SID": sid, "TIMEOUT": Handler.timeout_value})
        if Handler.notify_initial:
            body = ('<?xml version="1.0"?><e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0">'
                    '<e:property><SystemUpdateID>5</SystemUpdateID></e:property>'
                    '<e:property><ContainerUpdateIDs>0,5</ContainerUpdateIDs></e:property>'
                    '</e:propertyset>')
            threading.Thread(target=send_notify, args=(callback, sid, body), daemon=True).start()

    def do_UNSUBSCRIBE(self):
        self.record(self.read_body())
        sid = self.headers.get("SID")
        if sid in subscribers:
            del subscribers[sid]
            return self.answer(200)
        self.answer(412)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", default="Second-1800")
    parser.add_argument("--no-initial-notify", action="store_true")
    args = parser.parse_args()
    Handler.timeout_value = args.timeout
    Handler.notify_initial = not args.no_initial_notify
    try:
        fake_http.serve(Handler)
    finally:
        stop.set()


if __name__ == "__main__":
    main()
