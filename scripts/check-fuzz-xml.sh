#!/usr/bin/env bash
# Runs the libFuzzer targets of the XML pull reader and of the GML reader above it, each for a
# bounded time (default 60 s), with dictionaries of XML and GML tokens; see check-fuzz.sh.
#   scripts/check-fuzz-xml.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
bash "$root/scripts/check-fuzz.sh" xml_reader_fuzzer "$root/tests/data/gisformats/xml/corpus" "$seconds" \
  -dict="$root/fuzz/xml.dict"
# Seeds of the GML reader start with one byte of reader options.
build="${CARTHIS_FUZZ_BUILD_DIR:-$root/build-fuzz}"
mkdir -p "$build"
cat "$root/fuzz/xml.dict" "$root/fuzz/gml.dict" >"$build/gml_all.dict"
bash "$root/scripts/check-fuzz.sh" gml_reader_fuzzer "$root/tests/data/gisformats/gml/corpus" "$seconds" \
  -dict="$build/gml_all.dict"
