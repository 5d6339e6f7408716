#!/usr/bin/env python3
"""Prints the events expat reports for each XML file named, one JSON line per file, in the form the
differential test compares: character data merged into runs (CDATA content included) and
{"file": path, "events": [...]} or {"file": path, "error": message}.

Events: ["S", offset, name, [name, value, ...]], ["E", offset, name], ["T", text],
["C", offset, text], ["P", offset, target, data], ["D", offset, version, encoding, standalone],
["DT", name]. Offsets are byte offsets with a leading byte-order mark not counted."""
import json
import sys
import xml.parsers.expat as expat


def events_of(data):
    bom = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    parser = expat.ParserCreate()
    parser.ordered_attributes = True
    events = []
    text = []
    in_doctype = [False]

    def at():
        return parser.CurrentByteIndex - bom

    def flush():
        if text:
            events.append(["T", "".join(text)])
            text.clear()

    def start(name, attrs):
        flush()
        events.append(["S", at(), name, attrs])

    def end(name):
        flush()
        events.append(["E", at(), name])

    def chars(data):
        text.append(data)

    def comment(data):
        if in_doctype[0]:
            return
        flush()
        events.append(["C", at(), data])

    def pi(target, data):
        if in_doctype[0]:
            return
        flush()
        events.append(["P", at(), target, data])

    def decl(version, encoding, standalone):
        events.append(["D", at(), version, encoding, standalone])

    def doctype_start(name, sysid, pubid, has_subset):
        in_doctype[0] = True
        events.append(["DT", name])  # expat places it at the internal subset

    def doctype_end():
        in_doctype[0] = False

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    parser.CommentHandler = comment
    parser.ProcessingInstructionHandler = pi
    parser.XmlDeclHandler = decl
    parser.StartDoctypeDeclHandler = doctype_start
    parser.EndDoctypeDeclHandler = doctype_end
    parser.Parse(data, True)
    flush()
    return events


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        try:
            line = {"file": path, "events": events_of(data)}
        except expat.ExpatError as e:
            line = {"file": path, "error": str(e)}
        print(json.dumps(line, ensure_ascii=False))


if __name__ == "__main__":
    main()
