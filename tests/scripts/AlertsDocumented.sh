#!/usr/bin/env bash
# docs/alerts.md lists exactly the "ERROR Line: N" numbers that the plug-in's
# bridge shows: every step's number, each once in the table of every number.
# Usage: AlertsDocumented.sh SOURCE_DIR
set -euo pipefail
cd "$1"

shown=$(grep -ohE '\b[0-9]{3,4}\b' melodex/utils/VMXBridge*.cpp | sort -n | uniq)
listed=$(grep -oE '^\| [0-9]{3,4} \|' docs/alerts.md | grep -oE '[0-9]+' | sort -n)
if [ "$shown" != "$listed" ]; then
  echo "docs/alerts.md does not list the bridge's alert numbers:" >&2
  diff <(echo "$shown") <(echo "$listed") >&2 || true
  exit 1
fi
