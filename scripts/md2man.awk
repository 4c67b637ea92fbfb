# Turns one of the suite's manual page sources (docs/man/NAME.S.md, a small
# subset of Markdown) into a roff manual page for man(1):
#   awk -v version=0.1 -f scripts/md2man.awk docs/man/pollmode.1.md > pollmode.1
# The subset, and what each part becomes:
#   # name(S) -- what it is     the title line (.TH) and the NAME section
#   ## TITLE / ### Title        a section (.SH) / a subsection (.SS)
#   a blank line                the end of a paragraph
#   - item (more lines indented) a bulleted paragraph
#   TERM, then ": text" (more     a tagged paragraph: TERM its tag
#   lines indented)
#   ``` ... ```                 a literal block, shown as written
#   | a | b | ... rows          a table, its first row the heading: a list
#                               of tagged paragraphs; \| is a | in a cell
#   `code`, **bold**, *italic*  bold, bold, italic
# Everything else is running text, filled by man.

function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  gsub(/±/, "\\(+-", s)
  gsub(/×/, "\\(mu", s)
  gsub(/…/, "...", s)
  gsub(/µ/, "\\(mc", s)
  gsub(/–/, "\\(en", s)
  gsub(/—/, "\\(em", s)
  gsub(/→/, "\\(->", s)
  return s
}

# Running text with its inline marks.
function inline(s,    out, n, i, parts, t) {
  n = split(s, parts, "`")
  out = ""
  for (i = 1; i <= n; i++) {
    if (i % 2 == 0 && i < n) {
      out = out "\\fB" esc(parts[i]) "\\fR"
      continue
    }
    t = esc(parts[i])
    if (i % 2 == 0) t = "`" t   # an unpaired backtick stays as it is
    while (match(t, /\*\*[^*]+\*\*/))
      t = substr(t, 1, RSTART - 1) "\\fB" substr(t, RSTART + 2, RLENGTH - 4) "\\fR" substr(t, RSTART + RLENGTH)
    while (match(t, /\*[^* ][^*]*\*/))
      t = substr(t, 1, RSTART - 1) "\\fI" substr(t, RSTART + 1, RLENGTH - 2) "\\fR" substr(t, RSTART + RLENGTH)
    while (match(t, /\[[^]]*\]\([^)]*\)/)) {
      link = substr(t, RSTART, RLENGTH)
      sub(/\]\(.*/, "", link)
      t = substr(t, 1, RSTART - 1) substr(link, 2) substr(t, RSTART + RLENGTH)
    }
    out = out t
  }
  return out
}

# A line of roff text must not begin with a control character.
function line_out(s) {
  if (s ~ /^[.']/) s = "\\&" s
  print s
}

function cells(row, out,    n, i, t) {
  gsub(/\\\|/, "\001", row)
  sub(/^[ \t]*\|/, "", row)
  sub(/\|[ \t]*$/, "", row)
  n = split(row, out, "|")
  for (i = 1; i <= n; i++) {
    t = out[i]
    gsub(/^[ \t]+|[ \t]+$/, "", t)
    gsub(/\001/, "|", t)
    out[i] = t
  }
  return n
}

function end_paragraph() {
  in_text = 0
}

function start_paragraph() {
  if (!in_text) print (in_item ? "" : ".PP")
  in_text = 1
}

# A table becomes a list of tagged paragraphs: the first column is the tag,
# the second the text, and each further column that has something to say
# follows on its own line under its heading's name ("Default: 1").
function flush_table(    r, c, head) {
  if (table_rows == 0) return
  for (r = 2; r <= table_rows; r++) {
    print ".TP"
    line_out(inline(table[r, 1]))
    line_out(inline(table[r, 2]))
    for (c = 3; c <= table_cols; c++) {
      if (table[r, c] == "") continue
      head = table[1, c]
      print ".br"
      line_out(inline(toupper(substr(head, 1, 1)) substr(head, 2) ": " table[r, c]))
    }
  }
  print ".PP"
  table_rows = 0
}

function title_line(t,    name, section, what) {
  # "# name(S) -- what it is"
  sub(/^# */, "", t)
  name = t; sub(/\(.*/, "", name)
  section = t; sub(/^[^(]*\(/, "", section); sub(/\).*/, "", section)
  what = t; sub(/^[^ ]* -- */, "", what)
  print ".\\\" Made from docs/man/" name "." section ".md by scripts/md2man.awk; edit that file."
  print ".TH " toupper(name) " " section " \"\" \"QM70 acquisition suite " version "\" \"QM70 acquisition suite\""
  print ".nh"
  print ".SH NAME"
  print esc(name) " \\- " inline(what)
}

{ src[NR] = $0 }

END {
  in_code = 0; in_text = 0; in_item = 0; table_rows = 0
  title_line(src[1])
  for (i = 2; i <= NR; i++) {
    l = src[i]
    if (in_code) {
      if (l ~ /^```/) { print ".fi"; print ".RE"; in_code = 0; continue }
      line_out(esc(l))
      continue
    }
    if (l ~ /^[ \t]*\|/) {
      if (l ~ /^[ \t]*\|[-: |]+\|[ \t]*$/) continue   # the line under the heading row
      end_paragraph(); in_item = 0
      n = cells(l, row)
      if (table_rows == 0) table_cols = n
      table_rows++
      for (c = 1; c <= table_cols; c++) table[table_rows, c] = (c <= n ? row[c] : "")
      continue
    }
    flush_table()
    if (l ~ /^```/) { end_paragraph(); in_item = 0; print ".PP"; print ".RS 4"; print ".nf"; in_code = 1; continue }
    if (l ~ /^## /) { end_paragraph(); in_item = 0; sub(/^## */, "", l); print ".SH \"" esc(l) "\""; continue }
    if (l ~ /^### /) { end_paragraph(); in_item = 0; sub(/^### */, "", l); print ".SS \"" inline(l) "\""; continue }
    if (l ~ /^[ \t]*$/) { end_paragraph(); continue }
    if (l ~ /^- /) {
      end_paragraph(); in_item = 1
      print ".IP \\(bu 2"
      sub(/^- */, "", l)
      line_out(inline(l)); in_text = 1
      continue
    }
    if (!in_text && i < NR && src[i + 1] ~ /^: /) {
      in_item = 1
      print ".TP"
      line_out(inline(l))
      continue
    }
    if (l ~ /^: / && in_item) { sub(/^: */, "", l); line_out(inline(l)); in_text = 1; continue }
    if (l ~ /^  / && in_item) { sub(/^ +/, "", l); line_out(inline(l)); continue }
    if (in_item && !in_text) in_item = 0
    start_paragraph()
    line_out(inline(l))
  }
  flush_table()
  if (in_code) { print ".fi"; print ".RE" }
}
