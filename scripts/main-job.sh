#!/usr/bin/env bash
# The main job on the embedded default (SQLite): a sample explorer database with nested folders, the
# recycle bin and reports in both template forms; the whole tree exported to exchange files, the files
# imported into a second database, and both databases listed.
set -euo pipefail
vuzazuz=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_db="sqlite:$work/source.db"
target_db="sqlite:$work/target.db"

# Sample reports as exchange files whose names carry their folder paths.
mkdir -p "$work/samples/text" "$work/samples/binary"
template() {
  printf 'object ppReport1: TppReport\r\n  Caption = %s\r\n  PrinterSetup.PaperName = '"'"'A4'"'"'\r\n' "'$1'"
  printf '  object ppHeaderBand1: TppHeaderBand\r\n    mmHeight = 13229\r\n    object ppLabel1: TppLabel\r\n'
  printf '      Caption = %s\r\n      Font.Size = 12\r\n      Font.Style = [fsBold]\r\n    end\r\n  end\r\nend\r\n' "'$1'"
}
pack() {  # pack DIR BASENAME
  template "$2" > "$work/t.txt"
  "$vuzazuz" pack "$work/samples/$1/$2.vav" --name "$2" --template "$work/t.txt"
}
pack text "Sales#Monthly#Summary"
pack text "Sales#Monthly#Top customers"
pack text "Sales#Yearly#Totals"
pack text "#Cover page"
pack binary "Stock#Inventory list"
pack binary "Stock#Warehouses#Locations"
pack binary "@Old price list"

echo "== creating the sample database $source_db"
"$vuzazuz" init --db "$source_db"
"$vuzazuz" import --db "$source_db" --template-format text --quiet --dir "$work/samples/text"
"$vuzazuz" import --db "$source_db" --template-format binary --quiet --dir "$work/samples/binary"
"$vuzazuz" ls --db "$source_db"

echo "== exporting the whole tree and the recycle bin"
"$vuzazuz" export --db "$source_db" --folder 0 --tree --out "$work/exchange" -v
"$vuzazuz" export --db "$source_db" --folder -1 --out "$work/exchange" -v
ls -1 "$work/exchange"

echo "== importing them into $target_db"
"$vuzazuz" init --db "$target_db"
"$vuzazuz" import --db "$target_db" --template-format binary --dir "$work/exchange" -v
"$vuzazuz" ls --db "$target_db"
