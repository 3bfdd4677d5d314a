#!/usr/bin/python3
"""Checks quilldex's web renditions for the tests and prints what they hold.

  web_check.py json FILE SCHEMA
      FILE must be strict JSON (no NaN, no duplicate keys) valid against
      SCHEMA (draft 2020-12, formats checked). Prints, one per line:
      "dir<TAB>name" for each directory and
      "entry<TAB>name<TAB>date<TAB>iso_date<TAB>line<TAB>line..." for each entry,
      with "number=N<TAB>" in front of the lines of a numbered one.
  web_check.py html FILE
      FILE must parse as HTML5 without a single parse error (html5lib,
      strict). Prints "title<TAB>text", "h2<TAB>text" for each section
      heading, "row<TAB>cell<TAB>cell..." for each table row (a <br> in a
      cell as U+21B5, an entry number's element in [brackets]), and "external<TAB>what" for anything that could make
      the page fetch a resource: an attribute naming a URL other than a
      fragment, a url( or @import in a style, a <link>, <img>, <iframe>,
      <object>, <embed>, <source> or a script with src.
  web_check.py atom FILE
      FILE must be well-formed XML (expat, which stops at the first error)
      whose root is an Atom 1.0 feed (RFC 4287) with its id, title, updated
      and author's name, and every entry with its id, title and updated,
      each once; ids are unique tag: URIs and times RFC 3339. Prints
      "feed<TAB>id<TAB>title<TAB>updated<TAB>author", then
      "entry<TAB>id<TAB>title<TAB>updated<TAB>link<TAB>content" for each
      entry (link "-" without one; the content's line ends as U+21B5).
  web_check.py netlog FILE
      FILE is a browser's network log (--log-net-log). Prints
      "request<TAB>url" for every request that a page opened from a file
      started (its initiator or isolation key is the file origin); requests
      the browser makes of its own accord are not the page's.
Exit status 0 when the file passes, 1 with the reason on stderr otherwise.
"""
import json
import re
import sys


def fail(why):
    sys.stderr.write(why + "\n")
    sys.exit(1)


def check_json(path, schema_path):
    import jsonschema

    def no_dupes(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            fail("duplicate key in %r" % keys)
        return dict(pairs)

    def no_constant(c):
        fail("non-standard constant " + c)

    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
        doc = json.loads(text, object_pairs_hook=no_dupes, parse_constant=no_constant)
    except (UnicodeDecodeError, ValueError) as e:
        fail("not JSON: %s" % e)
    with open(schema_path) as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
    if errors:
        fail("; ".join("%s: %s" % (list(e.path), e.message) for e in errors[:5]))
    out = []
    for d in doc["directories"]:
        out.append("dir\t" + d["name"])
        for e in d["entries"]:
            number = ["number=%d" % e["number"]] if "number" in e else []
            out.append("\t".join(["entry", e["name"], e["date"], e.get("iso_date", "-")] + number +
                                 e["description"]))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


URL_ATTRS = {"src", "href", "action", "formaction", "srcset", "poster", "data", "background",
             "manifest", "ping", "cite", "longdesc", "xlink:href"}
FETCHING = {"link", "img", "iframe", "object", "embed", "source", "video", "audio", "track",
            "frame", "frameset", "base"}


def check_html(path):
    import html5lib

    with open(path, "rb") as f:
        raw = f.read()
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        root = parser.parse(raw, transport_encoding="utf-8")
    except Exception as e:  # html5lib raises ParseError at the first error
        fail("HTML parse error: %s (%r)" % (e, parser.errors[:3]))
    out = []

    def text(el):
        parts = [el.text or ""]
        for c in el:
            if c.tag == "br":
                parts.append("\u21b5")
            elif "no" in c.get("class", "").split():
                parts.append("[" + text(c) + "]")
            else:
                parts.append(text(c))
            parts.append(c.tail or "")
        return "".join(parts)

    for el in root.iter():
        if not isinstance(el.tag, str):
            continue
        tag = el.tag
        if tag in FETCHING or (tag == "script" and "src" in el.attrib):
            out.append("external\t<%s>" % tag)
        for name, value in el.attrib.items():
            if name in URL_ATTRS and not (name == "href" and value.startswith("#")):
                out.append("external\t%s=%s" % (name, value))
            if name == "style" and re.search(r"url\(|@import", value, re.I):
                out.append("external\tstyle=" + value)
        if tag == "style" and re.search(r"url\(|@import", el.text or "", re.I):
            out.append("external\t<style> with url( or @import")
        if tag == "title":
            out.append("title\t" + text(el))
        elif tag == "h2" and el.get("id", "").startswith("dir-"):
            out.append("h2\t" + text(el))
        elif tag == "tr" and el.find("td") is not None:
            out.append("\t".join(["row"] + [text(td) for td in el.findall("td")]))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


def check_atom(path):
    import xml.dom.minidom
    from datetime import datetime

    atom = "http://www.w3.org/2005/Atom"
    try:
        doc = xml.dom.minidom.parse(path)
    except Exception as e:
        fail("not XML: %s" % e)
    root = doc.documentElement
    if root.namespaceURI != atom or root.localName != "feed":
        fail("root is not an Atom feed: %s %s" % (root.namespaceURI, root.localName))

    def children(el, name):
        return [c for c in el.childNodes
                if c.nodeType == c.ELEMENT_NODE and c.namespaceURI == atom and c.localName == name]

    def one(el, name):
        found = children(el, name)
        if len(found) != 1:
            fail("%d <%s> in <%s>" % (len(found), name, el.localName))
        return "".join(t.data for t in found[0].childNodes if t.nodeType == t.TEXT_NODE)

    def when(text):
        if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)", text):
            fail("not an RFC 3339 time: " + text)
        datetime.fromisoformat(text.replace("Z", "+00:00"))
        return text

    def tag(text):
        if not re.fullmatch(r"tag:[a-z0-9]([a-z0-9-]*[a-z0-9])?,\d{4}(-\d\d(-\d\d)?)?:"
                            r"([A-Za-z0-9._~!$&'()*+,;=:@/?-]|%[0-9A-F]{2})*", text):
            fail("not a tag: URI: " + text)
        return text

    authors = children(root, "author")
    if len(authors) != 1:
        fail("the feed has %d authors" % len(authors))
    out = ["\t".join(["feed", tag(one(root, "id")), one(root, "title"), when(one(root, "updated")),
                      one(authors[0], "name")])]
    ids = set()
    for e in children(root, "entry"):
        i = tag(one(e, "id"))
        if i in ids:
            fail("id twice: " + i)
        ids.add(i)
        links = [l.getAttribute("href") for l in children(e, "link")
                 if l.getAttribute("rel") == "alternate"]
        content = one(e, "content")
        if not links and not children(e, "content"):
            fail("an entry without content or link")
        out.append("\t".join(["entry", i, one(e, "title"), when(one(e, "updated")),
                              links[0] if links else "-", content.replace("\n", "\u21b5")]))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


def check_netlog(path):
    with open(path) as f:
        log = json.load(f)
    names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    out = []
    for e in log.get("events", []):
        p = e.get("params") or {}
        if names.get(e["type"]) != "URL_REQUEST_START_JOB" or "url" not in p:
            continue
        if p.get("initiator") == "null" or "file://" in str(p.get("network_isolation_key", "")):
            out.append("request\t" + p["url"])
    sys.stdout.write("".join(line + "\n" for line in out))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "json":
        check_json(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "html":
        check_html(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "atom":
        check_atom(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "netlog":
        check_netlog(sys.argv[2])
    else:
        fail(__doc__)


main()
