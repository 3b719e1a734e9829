#!/usr/bin/env bash
# The README's usage block, the indented block under "## modhost", is what
# `modhost --help` prints: fails, showing the difference, when they part.
#   readme_usage_test.sh MODHOST README
set -uo pipefail
block=$(awk '/^## /{section = ($0 == "## modhost"); if (seen) exit; next}
             section && /^    /{seen = 1; print substr($0, 5); next}
             section && /^$/{if (seen) print; next}
             section && seen{exit}' "$2")
help=$("$1" --help) || { echo "modhost --help failed" >&2; exit 1; }
if [ -z "$block" ]; then
  echo "$2 has no usage block under '## modhost'" >&2
  exit 1
fi
if [ "$block" != "$help" ]; then
  echo "The usage block of $2 (-) is not what modhost --help prints (+):" >&2
  diff -u <(printf '%s\n' "$block") <(printf '%s\n' "$help") >&2
  exit 1
fi
echo "The usage block of $2 is what modhost --help prints."
