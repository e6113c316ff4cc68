"""Reads a SOAP answer on standard input with xml.etree and prints what the
control tests check, as JSON: the first element of the body (its
namespace-qualified tag and its children's tags and texts) and, for a
fault, faultcode, faultstring and the UPnPError's qualified child tags
and texts. Standard library only."""
import json
import sys
import xml.etree.ElementTree as ET

SOAP = "{http://schemas.xmlsoap.org/soap/envelope/}"


def main():
    data = sys.stdin.buffer.read()
    out = {}
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        print(json.dumps({"error": str(e)}))
        return
    out["root"] = root.tag
    out["encodingStyle"] = root.get("encodingStyle")
    body = root.find(SOAP + "Body")
    first = list(body)[0] if body is not None and len(body) else None
    if first is not None:
        out["element"] = first.tag
        out["children"] = [[c.tag, c.text or ""] for c in first]
        if first.tag == SOAP + "Fault":
            out["faultcode"] = first.findtext("faultcode")
            out["faultstring"] = first.findtext("faultstring")
            detail = first.find("detail")
            error = list(detail)[0] if detail is not None and len(detail) else None
            if error is not None:
                out["error"] = error.tag
                out["errorFields"] = [[c.tag, c.text or ""] for c in error]
    print(json.dumps(out))


if __name__ == "__main__":
    main()
