# The lists of docs/host-scripts.md against the window and the dialogs of this run: every control
# with its id, kind and label (section s's row expanded for s = 0 to 5, APP the app folder as the
# folder button shows it), and every dialog, found after its `echo "dialog: KEY"` line, with its
# title and its items' numbers, kinds, labels (LAST: the scene's last frame, 3) and choices. A
# control or dialog of the run that the lists do not have fails as well.
source "$(dirname "$0")/check-lib.sh"
DOCS=$(dirname "$SCENARIO")/../../docs/host-scripts.md \
  FOLDER_CAPTION=$(folder_caption "$(target_path "$APP/TOLVEXTemp/")") python3 - "$OUTPUT" <<'PY'
import os, re, sys

docs = open(os.environ["DOCS"], encoding="utf-8").read()
output = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
failures = []


def section(text, heading):
    start = text.index(heading + "\n")
    rest = text[start + len(heading) + 1:]
    end = re.search(r"^#{1,3} ", rest, re.M)
    return rest[: end.start()] if end else rest


def table_rows(text):
    return [[c.strip() for c in line.strip().strip("|").split("|")]
            for line in text.splitlines() if line.startswith("| ") and not line.startswith("|---")][1:]


# Controls: "N", "N to M" or "N + 9s" ids; labels in backticks.
documented = {}
for id_text, kind, label, _ in table_rows(section(docs, "### Controls")):
    label = label.strip("`").replace("APP/TOLVEXTemp", os.environ["FOLDER_CAPTION"])
    if "+ 9s" in id_text:
        base = int(id_text.split("+")[0])
        for s in range(6):
            documented[base + 9 * s] = (kind, re.sub(r"(?<![A-Za-z])s(?![A-Za-z])", str(s), label))
    elif " to " in id_text:
        first, last = (int(n) for n in id_text.split(" to "))
        for n in range(first, last + 1):
            documented[n] = (kind, label)
    else:
        documented[int(id_text)] = (kind, label)
shown = {}
for line in output:
    m = re.match(r'control (\d+) (\S+) label "(.*)" value ', line)
    if m:
        shown[int(m.group(1))] = (m.group(2), m.group(3))
if not shown:
    failures.append("the run showed no controls")
for n in sorted(set(documented) | set(shown)):
    if documented.get(n) != shown.get(n):
        failures.append("control %d: the docs say %s, the window has %s" % (n, documented.get(n), shown.get(n)))

# Dialogs: "#### KEY[, KEY]: "TITLE"" with a table of Item | Kind | Label | Choices.
dialogs_text = section(docs, "### Dialogs")
doc_dialogs = {}
for m in re.finditer(r'^#### ([^\n]+?): "([^\n]*)"\n(.*?)(?=^#### |\Z)', dialogs_text, re.M | re.S):
    items = [(int(i), k, l.replace("LAST", "3"), c) for i, k, l, c in table_rows(m.group(3))]
    for key in m.group(1).split(", "):
        doc_dialogs[key] = (m.group(2), items)
run_dialogs, key = {}, None
i = 0
while i < len(output):
    m = re.match(r"dialog: (\S+)$", output[i])
    if m:
        key = m.group(1)
    m = re.match(r"\[dialog\] (.*)$", output[i])
    if m:
        title, items = m.group(1), []
        i += 1
        while i < len(output) and output[i].startswith("  item "):
            it = re.match(r'  item (\d+) (\S+) "((?:[^"]|"")*)"(?: (?!\()\S+)?(?: \((.*)\))?$', output[i])
            items.append((int(it.group(1)), it.group(2), it.group(3).replace('""', '"'), it.group(4) or ""))
            i += 1
        if key is None:
            failures.append('the dialog "%s" came up after no "dialog: KEY" line' % title)
        else:
            run_dialogs[key] = (title, items)
        key = None
        continue
    i += 1
for key in sorted(set(doc_dialogs) | set(run_dialogs)):
    if key not in run_dialogs:
        failures.append("dialog %s: in the docs, but the run did not show it" % key)
    elif key not in doc_dialogs:
        failures.append("dialog %s: shown by the run, but not in the docs" % key)
    elif doc_dialogs[key] != run_dialogs[key]:
        failures.append("dialog %s: the docs say %s,\n  the run showed %s" % (key, doc_dialogs[key], run_dialogs[key]))

for f in failures:
    print("FAIL: " + f)
print("%d controls and %d dialogs checked against docs/host-scripts.md" % (len(shown), len(run_dialogs)))
sys.exit(1 if failures else 0)
PY
