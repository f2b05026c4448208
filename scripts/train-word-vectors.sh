#!/usr/bin/env bash
# Trains the English word vectors the word-vector embedder reads, from the
# glosses of WordNet, with fastText (skip-gram, no sub-words). Cached: runs
# once per cache folder and revision.
set -euo pipefail
CACHE="$1"
REV=1
DIM=100
OUT="$CACHE/wordvectors-r$REV"
if [ -f "$OUT/.done" ]; then exit 0; fi
if ! command -v fasttext >/dev/null; then echo "setup: fasttext missing" >&2; exit 1; fi
mkdir -p "$OUT"
corpus="$OUT/corpus.txt"
# Every data.* file holds one synset a line: words, then "| gloss".
cat /usr/share/wordnet/data.noun /usr/share/wordnet/data.verb /usr/share/wordnet/data.adj /usr/share/wordnet/data.adv \
  | grep -v '^  ' \
  | awk -F'|' '{ n=split($1, f, " "); words=""; for (i=5; i<=n; i++) if (f[i] ~ /^[a-zA-Z_]+$/ && length(f[i])>1) words=words" "f[i]; gsub(/_/, " ", words); print words " " $2 }' \
  | tr 'A-Z' 'a-z' | sed 's/[^a-z ]/ /g' > "$corpus"
echo "setup: training word vectors (once)"
fasttext skipgram -input "$corpus" -output "$OUT/vectors" -dim $DIM -minn 0 -maxn 0 -epoch 5 -minCount 2 -thread "$(nproc)" -verbose 0
rm -f "$OUT/vectors.bin" "$corpus"
echo "nl-words-en/$DIM@$REV" > "$OUT/model-id"
touch "$OUT/.done"
