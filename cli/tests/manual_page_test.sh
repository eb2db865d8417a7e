#!/usr/bin/env bash
# Checks the manual page of kwsearch-cli: groff formats it without a single
# warning, and it describes every option that --help lists.
#
#   manual_page_test.sh MANUAL_PAGE KWSEARCH_CLI
set -euo pipefail

page=$1
cli=$2

fail() {
  echo "manual_page_test: $*" >&2
  exit 1
}

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"

text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
# groff may set "-" as a Unicode minus or hyphen; compare with plain ones.
text=$(printf '%s' "$text" | sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g')
options=$("$cli" --help | grep -oE -- '(^|[ ,])--?[a-zA-Z0-9][a-zA-Z0-9-]*' | tr -d ' ,' | sort -u)
[[ -n "$options" ]] || fail "no option found in --help"
for option in $options; do
  grep -qF -- "$option" <<<"$text" || fail "the page does not describe $option"
done
grep -qF -- 'kwsearch-cli -- ' <<<"$text" || fail "the page shows no search after --"
version=$("$cli" --version)
grep -qF -- "${version#kwsearch-cli }" <<<"$text" || fail "the page does not carry version ${version#kwsearch-cli }"
echo "manual_page_test: passed ($(wc -w <<<"$options") options)"
