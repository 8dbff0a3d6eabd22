#!/bin/sh
# Writes the collected-data table as comma-separated text to backup/Tbhorimetro_1.csv: a header line,
# then one line per row in collection order, every field in double quotes (inner quotes doubled),
# lines ending in CR LF. Date columns are written in the system's short date form, as the program
# shows them.
#   $1: the database file in use (default: dados/MX4270.sqlite)
#   $2: that date form: an SQL expression that writes the ISO date held in {} (default: dd/mm/yyyy)
set -eu
db="${1:-dados/MX4270.sqlite}"
dateform=${2:-"substr({}, 9, 2) || '/' || substr({}, 6, 2) || '/' || substr({}, 1, 4)"}
[ -r "$db" ] || { echo "ConverteTabela: cannot read $db" >&2; exit 1; }
mkdir -p backup
out=backup/Tbhorimetro_1.csv
crlf=$(printf '\r\n_'); crlf=${crlf%_}

columns=$(sqlite3 -batch "$db" "SELECT name || ':' || upper(type) FROM pragma_table_info('tbHorimetro') ORDER BY cid")
[ -n "$columns" ] || { echo "ConverteTabela: no table tbHorimetro in $db" >&2; exit 1; }
header="" fields=""
for entry in $columns; do
  c=${entry%%:*}
  value="\"$c\""
  # Dates are stored as ISO text; anything that is not one is written as it stands. date() alone takes
  # 2026-02-31 and year 0, which no grid shows as a date: '+0 days' moves the first, year 0 is refused.
  [ "${entry#*:}" = DATE ] && value="CASE WHEN \"$c\" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(\"$c\", '+0 days') = \"$c\" AND substr(\"$c\", 1, 4) <> '0000' THEN $(printf '%s' "$dateform" | sed "s/{}/\"$c\"/g") ELSE \"$c\" END"
  header="${header:+$header,}\"$c\""
  fields="${fields:+$fields || ',' || }'\"' || replace(ifnull($value, ''), '\"', '\"\"') || '\"'"
done

# Written beside the target and moved over it, so a reader never sees half a file.
{
  printf '%s\r\n' "$header"
  sqlite3 -batch -newline "$crlf" "$db" "SELECT $fields FROM tbHorimetro ORDER BY id"
} > "$out.part"
mv "$out.part" "$out"
