#!/usr/bin/env python3
"""The ticker's feed reader over the test feeds of two established feed parsers.

    python3 scripts/feedsuites.py [--summary] [--show CATEGORIES] [--only TEXT] [--tool PATH] [SUITES]

SUITES is the folder that holds feedparser/ (Python's Universal Feed Parser)
and gofeed-parser/ (Go's gofeed); by default ../shared/feed-suites beside the
repository. The suites are not part of the repository and nothing in the test
suite depends on them. build/bench/kivo_feedsuites (target kivo_feedsuites)
reads every feed file with the real reader, as the Heise source (catalogue
dialect RDF) and as the PCWelt source (RSS);
this script judges what it read against what the suites expect, and prints a
summary per family and every case in which they differ. It is a report: it
exits 0 whatever it finds, and not 0 only when the tool itself fails.

What is judged, per file and source:
  - feedparser: of the expression in the file's "Expect:" line only the parts
    about the entries' titles and links (entries[i]['title'],
    ['title_detail']['value'], ['link'], ['links'][0]['href'] and
    len(entries)), evaluated over the items the reader gives; a part about
    anything else (bozo, feed.*, dates, authors, encodings) is not judged.
    The document address is the one feedparser's own test server gives the
    file, http://127.0.0.1:8097/tests/<path below feedparser/>, which the
    expectations for relative links are written against; a Content-Location
    header of the file (a "Header:" line) is resolved against it and used
    instead when it is an http or https address, as feedparser does.
  - gofeed: every expected item (items[] of an RSS result, entries[] of an
    Atom one, its first alternate link) with a title and a web link must be
    among the headlines the ticker lists, with that title and link; an
    expected item with a title or a link only is compared with the reader's
    item at its place. A listed headline that no expected item accounts for
    is a difference too. A feed without an expected result (universal/) is
    judged only on whether it is read at all, when its root is a feed root.
    No document address is given: gofeed resolves nothing against one.

Categories:
  agree     what is judged holds for the reader's items, with the ticker's own
            rules applied to the expected text (a title is cut before an
            address in it and bounded to 1000 characters; a link that is no
            http or https address is no link)
  markup    holds only once the expected title, which the suite keeps as HTML
            (tags, "&amp;"), is read as the text a browser shows
  unlisted  holds, but for an item the ticker does not list: it lacks a title
            or a link (the ticker lists only items with both)
  differ    does not hold: a missing item, a wrong title or link, an extra
            headline, a refused document with expected items
  n/a       nothing about titles or links to judge
"refused" counts the documents the reader refused, whatever their category.
"""

import argparse
import ast
import codecs
import html.parser
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.parse
from collections import Counter, defaultdict
from dataclasses import dataclass, field
from typing import Optional

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SUITES = os.path.normpath(os.path.join(REPO, "..", "shared", "feed-suites"))
DEFAULT_TOOL = os.path.join(REPO, "build", "bench", "kivo_feedsuites")

# Where feedparser's test server serves the suite from.
FEEDPARSER_BASE = "http://127.0.0.1:8097/tests/"

AGREE, MARKUP, UNLISTED, DIFFER, NA = "agree", "markup", "unlisted", "differ", "n/a"
CATEGORIES = [AGREE, MARKUP, UNLISTED, DIFFER, NA]

# Files handed to one run of the tool.
BATCH = 400


@dataclass
class Case:
    suite: str  # "feedparser" or "gofeed"
    family: str  # the folder below the suite
    path: str
    name: str  # below the suite folder
    address: str = ""
    content_type: str = ""
    expect: Optional[str] = None  # feedparser
    expected: Optional[list] = None  # gofeed: [(title, link)], None without a result file
    root: str = ""  # the document's root element name


@dataclass
class Verdict:
    category: str
    details: list = field(default_factory=list)


class Forms:
    """What the ticker makes of a text as a title and as a link, from the tool."""

    def __init__(self):
        self.known = {}
        self.needed = set()

    def get(self, text):
        form = self.known.get(text)
        if form is None:
            self.needed.add(text)
        return form


class NotJudged(Exception):
    pass


class MissingItem(Exception):
    def __init__(self, index):
        super().__init__(index)
        self.index = index


class PlainText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def squash(text):
    return " ".join(text.split())


def html_as_text(markup):
    """The text a browser shows for a piece of HTML, blanks squashed."""
    parser = PlainText()
    parser.feed(markup)
    parser.close()
    return squash("".join(parser.parts))


def looks_like_markup(text):
    return "<" in text or "&" in text


def title_matches(got, expected, forms, notes):
    """Whether the ticker's title stands for the expected one; notes says how."""
    if got == expected:
        return True
    form = forms.get(expected)
    if form is not None and got == form["title"]:
        return True
    if looks_like_markup(expected):
        plain = html_as_text(expected)
        plain_form = forms.get(plain)
        if plain_form is not None and squash(got) == squash(plain_form["title"]):
            notes.add(MARKUP)
            return True
    return False


def link_matches(got, expected, forms):
    if got == expected:
        return True
    form = forms.get(expected)
    return form is not None and got == form["link"]


# --- feedparser ---------------------------------------------------------------


class Reading:
    """The reader's items of one file and source, as an expression sees them."""

    def __init__(self, result, forms, judge_links, root):
        self.result = result
        self.root = root
        self.items = result.get("items", []) if result.get("ok") else []
        self.forms = forms
        self.judge_links = judge_links
        self.touched = set()
        self.notes = set()
        self.looked = False  # at a title, a link or the number of items


class GotText(str):
    """A title or link the reader gave; == compares in the ticker's terms."""

    def __new__(cls, value, kind, reading):
        text = super().__new__(cls, value)
        text.kind = kind
        text.reading = reading
        reading.looked = True
        return text

    def __eq__(self, other):
        if isinstance(other, GotText):
            return str(self) == str(other)
        if not isinstance(other, str):
            raise NotJudged("compared with %r" % (other,))
        if self.kind == "title":
            return title_matches(str(self), other, self.reading.forms, self.reading.notes)
        return link_matches(str(self), other, self.reading.forms)

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = str.__hash__


class NotJudgedObject:
    """Anything about a field the ticker does not have."""

    def __init__(self, what):
        self._what = what

    def _refuse(self, *args, **kwargs):
        raise NotJudged(self._what)

    __getitem__ = __getattr__ = __eq__ = __ne__ = __len__ = __contains__ = __iter__ = __bool__ = _refuse
    __hash__ = None


class Detail:
    def __init__(self, entry):
        self._entry = entry

    def __getitem__(self, key):
        if key == "value":
            return self._entry["title"]
        raise NotJudged("title_detail." + str(key))

    __getattr__ = __getitem__


class Links:
    def __init__(self, entry, reading):
        self._entry = entry
        self._reading = reading

    def __getitem__(self, index):
        # The ticker keeps one link: the first alternate one. Only an
        # expression about no other kind of link is judged on it.
        if index != 0 or not self._reading.judge_links:
            raise NotJudged("links[%r]" % (index,))
        return LinkRef(self._entry)

    def __len__(self):
        raise NotJudged("len(links)")


class LinkRef:
    def __init__(self, entry):
        self._entry = entry

    def __getitem__(self, key):
        if key == "href":
            return self._entry["link"]
        raise NotJudged("links[0]." + str(key))

    __getattr__ = __getitem__

    def __eq__(self, other):
        raise NotJudged("links[0] as a whole")

    __hash__ = None


class Entry:
    def __init__(self, reading, index):
        self._reading = reading
        self._index = index

    def __getitem__(self, key):
        if key not in ("title", "link", "title_detail", "links"):
            raise NotJudged("entries[].%s" % key)
        if self._index >= len(self._reading.items):
            # Only a judged field tells that the item is missing.
            if key in ("title", "link"):
                self._reading.looked = True
                raise MissingItem(self._index)
            return Detail(self) if key == "title_detail" else Links(self, self._reading)
        item = self._reading.items[self._index]
        if key == "title":
            return GotText(item["title"], "title", self._reading)
        if key == "link":
            return GotText(item["link"], "link", self._reading)
        if key == "title_detail":
            return Detail(self)
        return Links(self, self._reading)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        if name in ("get", "has_key", "keys", "items", "values"):
            return NotJudgedObject("entries[]." + name)._refuse
        return self[name]

    def __eq__(self, other):
        raise NotJudged("entries[] as a whole")

    def __contains__(self, key):
        raise NotJudged("'%s' in entries[]" % key)

    __hash__ = None


class Entries:
    def __init__(self, reading):
        self._reading = reading

    def __getitem__(self, index):
        if not isinstance(index, int):
            raise NotJudged("entries[%r]" % (index,))
        count = len(self._reading.items)
        if index < 0:
            index += count
        if index < 0:
            raise NotJudged("entries[%d]" % index)
        if index < count:
            self._reading.touched.add(index)
        return Entry(self._reading, index)

    def __len__(self):
        self._reading.looked = True
        return len(self._reading.items)

    def __iter__(self):
        raise NotJudged("iterating entries")


def conjuncts(node):
    """The parts of a chain of `and`s, each judged alone."""
    if isinstance(node, ast.BoolOp) and isinstance(node.op, ast.And):
        parts = []
        for value in node.values:
            parts.extend(conjuncts(value))
        return parts
    return [node]


def judge_part(node, reading):
    """True or False for a judged part, None for one that is not judged: one
    that looks at no title, link or number of items (a constant, say)."""
    code = compile(ast.Expression(body=node), "<expect>", "eval")
    names = {"entries": Entries(reading), "len": len}
    try:
        holds = bool(eval(code, {"__builtins__": {}}, names))
        return holds if reading.looked else None
    except MissingItem as missing:
        reading.touched.add(("missing", missing.index))
        return False
    except (NotJudged, NameError, AttributeError, TypeError, KeyError, ValueError):
        return None


def describe_items(reading, indexes):
    result = reading.result
    if not result.get("ok"):
        return "refused: " + result.get("errorText", "")
    items = reading.items
    lines = []
    for index in sorted(i for i in indexes if isinstance(i, int)):
        item = items[index]
        lines.append(
            "entries[%d] title=%s link=%s%s"
            % (index, json.dumps(item["title"], ensure_ascii=False), json.dumps(item["link"]),
               "" if item["listed"] else " (not listed)")
        )
    for mark in sorted(i for i in indexes if isinstance(i, tuple)):
        lines.append("no entries[%d]: %s" % (mark[1], read_as(result, reading.root)))
    if not lines:
        lines.append(read_as(result, reading.root))
    return "; ".join(lines)


def read_as(result, root):
    return "%d item(s), root <%s> read as %s" % (len(result.get("items", [])), root, result.get("dialect"))


def judge_feedparser(case, result, forms):
    if case.expect is None:
        return Verdict(NA, ["no Expect line"])
    try:
        tree = ast.parse(case.expect, mode="eval")
    except SyntaxError:
        return Verdict(NA, ["Expect line is not Python 3"])
    # links[0]['href'] stands for the ticker's link only when the expression
    # looks at no link of another kind.
    judge_links = not re.search(r"\['rel'\]\s*==\s*u?'(?!alternate')", case.expect)
    judged = []
    failed = []
    reading = None
    for part in conjuncts(tree.body):
        reading = Reading(result, forms, judge_links, case.root)
        outcome = judge_part(part, reading)
        if outcome is None:
            continue
        judged.append(reading)
        if not outcome:
            source = ast.get_source_segment(case.expect, part) or ast.unparse(part)
            failed.append("expected: %s\n      got: %s" % (source, describe_items(reading, reading.touched)))
    if failed:
        return Verdict(DIFFER, failed)
    if not judged:
        return Verdict(NA)
    touched = set().union(*(r.touched for r in judged))
    items = judged[0].items
    unlisted = [i for i in touched if isinstance(i, int) and not items[i]["listed"]]
    details = ["got: " + describe_items(judged[0], touched)]
    if any(MARKUP in r.notes for r in judged):
        return Verdict(MARKUP, ["expected: " + case.expect] + details)
    if unlisted:
        return Verdict(UNLISTED, ["expected: " + case.expect] + details)
    return Verdict(AGREE)


# --- gofeed -------------------------------------------------------------------


def gofeed_expected(data):
    expected = []
    if "items" in data:
        for item in data.get("items") or []:
            expected.append(((item.get("title") or "").strip(), (item.get("link") or "").strip()))
    elif "entries" in data:
        for entry in data.get("entries") or []:
            link = ""
            for candidate in entry.get("links") or []:
                if candidate.get("rel") in (None, "", "alternate") and candidate.get("href"):
                    link = candidate["href"].strip()
                    break
            expected.append(((entry.get("title") or "").strip(), link))
    return expected


def judge_gofeed(case, result, forms):
    if case.expected is None:
        if case.root.split(":")[-1] not in ("rss", "RDF", "feed"):
            return Verdict(NA, ["no expected result, and no feed root"])
        if result.get("ok"):
            return Verdict(AGREE)
        return Verdict(DIFFER, ["expected: the feed read\n      got: refused: " + result.get("errorText", "")])
    items = result.get("items", []) if result.get("ok") else []
    full, partial = [], []
    for index, (title, link) in enumerate(case.expected):
        link_form = forms.get(link) if link else None
        if title and link and link_form is not None and link_form["web"]:
            full.append((index, title, link))
        elif title or link:
            partial.append((index, title, link))
    if not result.get("ok"):
        if full or partial:
            return Verdict(DIFFER, ["expected: %d item(s)\n      got: refused: %s"
                                    % (len(full) + len(partial), result.get("errorText", ""))])
        return Verdict(NA)

    def show(index):
        item = items[index]
        return "item %d title=%s link=%s%s" % (index, json.dumps(item["title"], ensure_ascii=False),
                                               json.dumps(item["link"]), "" if item["listed"] else " (not listed)")

    notes = set()
    problems = []
    listed = [i for i, item in enumerate(items) if item["listed"]]
    used = set()
    for index, title, link in full:
        expected_text = "item %d title=%s link=%s" % (index, json.dumps(title, ensure_ascii=False), json.dumps(link))
        by_link = [i for i in listed if i not in used and link_matches(items[i]["link"], link, forms)]
        if by_link:
            used.add(by_link[0])
            if not title_matches(items[by_link[0]]["title"], title, forms, notes):
                problems.append("wrong title: expected: %s\n      got: %s" % (expected_text, show(by_link[0])))
            continue
        by_title = [i for i in listed if i not in used and title_matches(items[i]["title"], title, forms, set())]
        if by_title:
            used.add(by_title[0])
            problems.append("wrong link: expected: %s\n      got: %s" % (expected_text, show(by_title[0])))
            continue
        problems.append("lost: expected: %s\n      got: %s"
                        % (expected_text, "; ".join(show(i) for i in listed) or read_as(result, case.root) + ", none listed"))
    partial_judged = 0
    for index, title, link in partial:
        if index < len(items) and items[index]["listed"]:
            continue  # a listed headline: accounted for below
        expected_text = "item %d title=%s link=%s" % (index, json.dumps(title, ensure_ascii=False), json.dumps(link))
        partial_judged += 1
        if index >= len(items):
            problems.append("no item: expected: %s\n      got: %s" % (expected_text, read_as(result, case.root)))
            continue
        item = items[index]
        if title and not title_matches(item["title"], title, forms, notes):
            problems.append("wrong title: expected: %s\n      got: %s" % (expected_text, show(index)))
        elif link and not link_matches(item["link"], link, forms):
            problems.append("wrong link: expected: %s\n      got: %s" % (expected_text, show(index)))
    for index in listed:
        if index not in used:
            problems.append("extra headline: expected: none\n      got: %s" % show(index))
    if problems:
        return Verdict(DIFFER, problems)
    if not full and not partial_judged:
        return Verdict(NA)
    details = ["expected: " + "; ".join("item %d title=%s link=%s" % (i, json.dumps(t, ensure_ascii=False), json.dumps(l))
                                        for i, (t, l) in enumerate(case.expected) if t or l),
               "got: " + ("; ".join(show(i) for i in range(len(items))) or read_as(result, case.root))]
    if MARKUP in notes:
        return Verdict(MARKUP, details)
    if not full:
        return Verdict(UNLISTED, details)
    return Verdict(AGREE)


# --- reading the suites ---------------------------------------------------------


def decode_head(data):
    """The start of a file as text, whatever its encoding, for its comment."""
    boms = [(codecs.BOM_UTF32_BE, "utf-32-be"), (codecs.BOM_UTF32_LE, "utf-32-le"), (codecs.BOM_UTF8, "utf-8"),
            (codecs.BOM_UTF16_BE, "utf-16-be"), (codecs.BOM_UTF16_LE, "utf-16-le")]
    for bom, encoding in boms:
        if data.startswith(bom):
            return data[len(bom):].decode(encoding, errors="replace")
    if data[:3] == b"\0\0\0":
        return data.decode("utf-32-be", errors="replace")
    if data[1:4] == b"\0\0\0":
        return data.decode("utf-32-le", errors="replace")
    if data[:1] == b"\0":
        return data.decode("utf-16-be", errors="replace")
    if data[1:2] == b"\0":
        return data.decode("utf-16-le", errors="replace")
    return data.decode("utf-8", errors="replace")


def root_name(text):
    body = re.sub(r"<!--.*?-->|<\?.*?\?>|<!DOCTYPE[^>\[]*(\[.*?\])?\s*>", "", text, flags=re.S)
    match = re.search(r"<([A-Za-z_][\w:.-]*)", body)
    return match.group(1) if match else ""


def read_head(path):
    with open(path, "rb") as file:
        data = file.read(16384)
    text = decode_head(data[: len(data) - len(data) % 4])
    match = re.search(r"<!--(.*?)-->", text, flags=re.S)
    fields = defaultdict(list)
    if match:
        for line in match.group(1).splitlines():
            found = re.match(r"\s*(Description|Expect|Header|SkipUnless):\s*(.*?)\s*$", line)
            if found:
                fields[found.group(1)].append(found.group(2))
    return fields, root_name(text)


def feedparser_cases(folder):
    cases = []
    for path in sorted(xml_files(folder)):
        name = os.path.relpath(path, folder)
        fields, root = read_head(path)
        address = FEEDPARSER_BASE + name.replace(os.sep, "/")
        content_type = ""
        for header in fields.get("Header", []):
            key, _, value = header.partition(":")
            key, value = key.strip().lower(), value.strip()
            if key == "content-type":
                content_type = value
            elif key == "content-location" and value:
                located = urllib.parse.urljoin(address, value)
                if urllib.parse.urlsplit(located).scheme in ("http", "https"):
                    address = located
        expect = fields["Expect"][0] if fields.get("Expect") else None
        if expect is not None and "-->" in expect:
            expect = expect.split("-->")[0].strip()
        cases.append(Case("feedparser", os.path.dirname(name).replace(os.sep, "/") or ".", path, name, address,
                          content_type, expect=expect, root=root))
    return cases


def gofeed_cases(folder):
    cases = []
    for path in sorted(xml_files(folder)):
        name = os.path.relpath(path, folder)
        _, root = read_head(path)
        expected = None
        result_file = path[: -len(".xml")] + ".json"
        if os.path.exists(result_file):
            with open(result_file, encoding="utf-8") as file:
                expected = gofeed_expected(json.load(file))
        cases.append(Case("gofeed", os.path.dirname(name).replace(os.sep, "/") or ".", path, name, expected=expected,
                          root=root))
    return cases


def xml_files(folder):
    for base, _, names in os.walk(folder):
        for name in names:
            if name.endswith(".xml"):
                yield os.path.join(base, name)


# --- running the tool -----------------------------------------------------------


class ToolFailure(Exception):
    pass


def run_tool(tool, jobs):
    """The tool's output lines for the jobs; a job whose run crashed gives None."""
    outputs = []
    start = 0
    while start < len(jobs):
        batch = jobs[start : start + BATCH]
        lines_wanted = [2 if "file" in job else 1 for job in batch]
        stdin = "".join(json.dumps(job) + "\n" for job in batch)
        try:
            done = subprocess.run([tool, "--jobs"], input=stdin.encode(), capture_output=True, timeout=300)
        except (OSError, subprocess.TimeoutExpired) as error:
            raise ToolFailure("%s: %s" % (tool, error))
        if done.returncode > 0:
            raise ToolFailure("%s exited with %d: %s" % (tool, done.returncode, done.stderr.decode().strip()))
        lines = []
        for line in done.stdout.decode(errors="replace").splitlines():
            try:
                lines.append(json.loads(line))
            except ValueError:
                break  # the last line of a run cut short
        taken = 0
        complete = 0
        for wanted in lines_wanted:
            if taken + wanted > len(lines):
                break
            outputs.append(lines[taken : taken + wanted])
            taken += wanted
            complete += 1
        start += complete
        if complete < len(batch):
            if done.returncode == 0:
                raise ToolFailure("%s gave too few lines" % tool)
            # The reader took the process down on this job: noted, and the
            # rest run on.
            outputs.append(None)
            start += 1
    return outputs


def read_all(tool, cases):
    jobs = []
    for case in cases:
        job = {"file": case.path}
        if case.address:
            job["address"] = case.address
        if case.content_type:
            job["contentType"] = case.content_type
        jobs.append(job)
    results = {}
    for case, lines in zip(cases, run_tool(tool, jobs)):
        if lines is None:
            crashed = {"ok": False, "errorText": "the reader crashed", "crashed": True, "items": []}
            results[case.path] = {"heise": crashed, "pcwelt": crashed}
            continue
        for line in lines:
            if "failure" in line:
                raise ToolFailure("%s: %s" % (line["file"], line["failure"]))
        results[case.path] = {line["source"]: line for line in lines}
    return results


def fill_forms(tool, forms):
    texts = sorted(forms.needed - forms.known.keys())
    forms.needed.clear()
    for lines in run_tool(tool, [{"text": text} for text in texts]):
        if lines is None:
            raise ToolFailure("the tool crashed on a text")
        forms.known[lines[0]["text"]] = lines[0]


def judge_all(tool, cases, results):
    forms = Forms()
    # The expected texts in the ticker's terms come from the tool; a pass over
    # the cases says which are needed. Expected texts are constants, so two
    # passes suffice; a third would find nothing new.
    for _ in range(3):
        verdicts = {}
        for case in cases:
            judge = judge_feedparser if case.suite == "feedparser" else judge_gofeed
            for source, result in results[case.path].items():
                verdicts[case.path, source] = judge(case, result, forms)
        if not forms.needed - forms.known.keys():
            return verdicts
        fill_forms(tool, forms)
    return verdicts


# --- the report -----------------------------------------------------------------


def report(cases, results, verdicts, sources, args, seconds):
    out = sys.stdout
    first = results[cases[0].path] if cases else {}
    out.write("The ticker's feed reader over outside feed test suites (%d files, %.1f s)\n" % (len(cases), seconds))
    for source in sources:
        info = first.get(source, {})
        out.write("  %-7s read as the %s source: catalogue dialect %s\n"
                  % (source, source, str(info.get("sourceDialect", "?")).upper()))
    columns = CATEGORIES + ["refused"]
    for suite in ("feedparser", "gofeed"):
        suite_cases = [c for c in cases if c.suite == suite]
        if not suite_cases:
            continue
        out.write("\n%-27s %5s" % (suite, ""))
        for source in sources:
            out.write("  | %-53s" % source)
        out.write("\n%-27s %5s" % ("family", "files"))
        for _ in sources:
            out.write("  | " + " ".join("%8s" % c for c in columns))
        out.write("\n")
        families = sorted({c.family for c in suite_cases})
        totals = {s: Counter() for s in sources}
        for family in families + [None]:
            members = suite_cases if family is None else [c for c in suite_cases if c.family == family]
            out.write("%-27s %5d" % ("total" if family is None else family, len(members)))
            for source in sources:
                counts = Counter(verdicts[c.path, source].category for c in members)
                counts["refused"] = sum(1 for c in members if not results[c.path][source].get("ok"))
                if family is not None:
                    totals[source].update(counts)
                out.write("  | " + " ".join("%8d" % counts[c] for c in columns))
            out.write("\n")
    out.write("\nTotals over both suites:\n")
    for source in sources:
        counts = Counter(verdicts[c.path, source].category for c in cases)
        refused = sum(1 for c in cases if not results[c.path][source].get("ok"))
        out.write("  %-7s " % source + ", ".join("%s %d" % (c, counts[c]) for c in CATEGORIES)
                  + ", refused %d\n" % refused)
    if args.summary:
        return
    shown = set(args.show.split(",")) if args.show else set()
    shown.add(DIFFER)
    for category in [c for c in CATEGORIES if c in shown]:
        listed = [(c, s) for c in cases for s in sources if verdicts[c.path, s].category == category]
        if not listed:
            continue
        out.write("\n%s: %d case(s)\n" % (category, len(listed)))
        for case, source in listed:
            verdict = verdicts[case.path, source]
            out.write("%s %s/%s [%s]\n" % (category.upper(), case.suite, case.name, source))
            for detail in verdict.details:
                out.write("      %s\n" % detail)
    # Why documents were refused, grouped by the reader's reason without its
    # place in the document or the name it quotes.
    reasons = defaultdict(list)
    for case in cases:
        refused_by = [s for s in sources if not results[case.path][s].get("ok")]
        if not refused_by:
            continue
        text = results[case.path][refused_by[0]].get("errorText", "")
        reason = re.sub(r"'[^']*'", "'…'", re.sub(r"in Zeile \d+, Spalte \d+", "in Zeile …, Spalte …", text))
        note = "" if len(refused_by) == len(sources) else " [%s]" % ",".join(refused_by)
        reasons[reason].append("%s/%s%s" % (case.suite, case.name, note))
    if reasons:
        out.write("\nrefused documents (by both sources unless named), by reason:\n")
        for reason, files in sorted(reasons.items(), key=lambda entry: (-len(entry[1]), entry[0])):
            families = Counter(name.rsplit("/", 1)[0] for name in files)
            out.write("  %4d  %s  (%s)\n" % (len(files), reason,
                                              ", ".join("%s %d" % item for item in sorted(families.items()))))
            for name in files[:3]:
                out.write("          e.g. %s\n" % name)


def main():
    parser = argparse.ArgumentParser(description="The ticker's feed reader over outside feed test suites.")
    parser.add_argument("suites", nargs="?", default=DEFAULT_SUITES,
                        help="folder with feedparser/ and gofeed-parser/ (default: %(default)s)")
    parser.add_argument("--summary", action="store_true", help="print only the figures per family")
    parser.add_argument("--show", default="",
                        help="also list the cases of these categories, comma-separated (%s)" % ",".join(CATEGORIES))
    parser.add_argument("--only", default="", help="only the files whose path holds this text, e.g. feedparser/wellformed/rss or gofeed/atom")
    parser.add_argument("--tool", default=DEFAULT_TOOL, help="the kivo_feedsuites executable (default: %(default)s)")
    args = parser.parse_args()
    for category in filter(None, args.show.split(",")):
        if category not in CATEGORIES:
            parser.error("unknown category %r" % category)
    if not os.access(args.tool, os.X_OK):
        sys.stderr.write("%s is missing: cmake --build build --target kivo_feedsuites\n" % args.tool)
        return 2
    cases = []
    for folder, read in (("feedparser", feedparser_cases), ("gofeed-parser", gofeed_cases)):
        path = os.path.join(args.suites, folder)
        if os.path.isdir(path):
            cases.extend(c for c in read(path) if args.only in c.suite + "/" + c.name)
    if not cases:
        sys.stderr.write("no feed files under %s\n" % args.suites)
        return 2
    started = time.monotonic()
    try:
        results = read_all(args.tool, cases)
        verdicts = judge_all(args.tool, cases, results)
    except ToolFailure as failure:
        sys.stderr.write("kivo_feedsuites failed: %s\n" % failure)
        return 2
    sources = list(results[cases[0].path].keys())
    report(cases, results, verdicts, sources, args, time.monotonic() - started)
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quietly, into `head`
    sys.exit(main())
