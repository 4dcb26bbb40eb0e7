#!/usr/bin/env bash
# qarn-dotplot on inputs it must refuse, and on header forms it must name as
# qarn does: the exit status, standard error byte for byte, nothing on
# standard output, and every input file left as it was.
# Argument: qarn-dotplot.
set -u
dotplot=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# A picture that runs away (a tick loop that never ends) stops at 20 MB.
ulimit -f 20000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/inputs"
cd "$work/inputs" || exit 2

# A 250-base record "r"; alignments within it and one whose subject end
# (300) lies beyond it; 2,048 records of 2^53 bases and one more base.
{ echo '>r'; for i in 1 2 3 4 5; do echo ACGTTGCAACGTTGCAACGTTGCAACGTTGCAACGTTGCAACGTTGCAAC; done; } >r.fa
printf 'r\t250\t10\t60\t+\tr\t250\t100\t150\t50\t50\t60\n' >one.paf
printf 'r\t250\t10\t60\t+\tr\t400\t250\t300\t50\t50\t60\n' >beyond.paf
for i in $(seq 0 2047); do printf 'q%d\t9007199254740992\t0\t100\t+\ts\t1000\t0\t100\t100\t100\t60\n' "$i"; done >big.paf
printf 'q2048\t1\t0\t1\t+\ts\t1000\t0\t1\t1\t1\t60\n' >>big.paf
# Headers with no word, a blank after '>', tabs before the word, a CR in it.
printf '>\nACGT\n> human mito\nACGTAA\n>\t\tx\ty\nAC\n>  \nA\n>a\rb\nAAA\n' >names.fa
printf 'unnamed_1\t4\t0\t4\t+\thuman\t6\t0\t4\t4\t4\t60\nx\t2\t0\t2\t+\tunnamed_4\t1\t0\t1\t1\t1\t60\n' >names.paf
printf 'a\t3\t0\t3\t+\ta\t3\t0\t3\t3\t3\t60\n' >>names.paf
# FASTQ files, which qarn reads as such (the first byte other than a blank
# is '@'): a '>' in a quality line would start a record of a FASTA scan.
printf '\n @r\nACGTACGT\n+\n>>>>>>>>\n' >reads.fa
gzip -c reads.fa >reads.fq.gz
# A gzip file cut short in its compressed data.
{ echo '>r'; seq 2000 | tr 0-9 ACGTACGTAC; } | gzip -c | head -c 100 >cut.fa.gz
mkdir sub
ln -s one.paf link.paf
ln r.fa hard.fa
sums=$(cksum ./*.fa ./*.paf ./*.gz)
cd "$work" || exit 2

# Expected status, standard input ("-": /dev/null), standard error (lines
# separated by \n; "-" for none), arguments.
cases=$(cat <<'EOF'
1	-	qarn-dotplot: cannot open FASTA file "sub": Is a directory	-q sub one.paf
1	-	qarn-dotplot: cannot open FASTA file "sub": Is a directory	-s sub one.paf
1	-	qarn-dotplot: cannot read "sub": Is a directory	sub
1	-	qarn-dotplot: cannot read FASTA file "/proc/self/mem": Input/output error	-q /proc/self/mem one.paf
1	-	qarn-dotplot: cannot read FASTA file "/proc/self/mem": Input/output error	-s /proc/self/mem one.paf
1	-	qarn-dotplot: FASTA file "cut.fa.gz" is a truncated gzip file	-q cut.fa.gz one.paf
1	-	qarn-dotplot: cannot read "/proc/self/mem": Input/output error	/proc/self/mem
1	-	qarn-dotplot: FASTA file "reads.fa" is a FASTQ file: -q and -s read FASTA files	-q reads.fa one.paf
1	-	qarn-dotplot: FASTA file "reads.fq.gz" is a FASTQ file: -q and -s read FASTA files	-s reads.fq.gz one.paf
1	-	qarn-dotplot: "-o" file "r.fa" is the query FASTA file "r.fa": nothing is written	-q r.fa -o r.fa one.paf
1	-	qarn-dotplot: "-o" file "r.fa" is the subject FASTA file "r.fa": nothing is written	-o r.fa -s r.fa one.paf
1	-	qarn-dotplot: "-o" file "hard.fa" is the query FASTA file "r.fa": nothing is written	-q r.fa -o hard.fa one.paf
1	-	qarn-dotplot: "-o" file "one.paf" is the alignment input "one.paf": nothing is written	-o one.paf one.paf
1	-	qarn-dotplot: "-o" file "link.paf" is the alignment input "one.paf": nothing is written	one.paf -o link.paf
1	one.paf	qarn-dotplot: "-o" file "one.paf" is the alignment input (standard input): nothing is written	-o one.paf
1	one.paf	qarn-dotplot: "-o" file "one.paf" is the alignment input (standard input): nothing is written	-o one.paf -
1	-	qarn-dotplot: "big.paf" line 2: the query records add up to more than 9007199254740992 bases, more than an axis holds	big.paf
1	-	qarn-dotplot: "beyond.paf" line 1: position 300 lies beyond the end of record "r" (250 bases in its FASTA file)	-q r.fa beyond.paf
1	-	qarn-dotplot: "beyond.paf" line 1: position 300 lies beyond the end of record "r" (250 bases in its FASTA file)	-q r.fa -s r.fa beyond.paf
1	-	qarn-dotplot: "beyond.paf" line 1: position 300 lies beyond the end of record "r" (250 bases in its FASTA file)	-s r.fa beyond.paf
0	-	-	-m pair -q r.fa beyond.paf
0	-	-	-q names.fa -s names.fa names.paf
EOF
)

fail=0
while IFS=$'\t' read -r expected_status input expected_stderr args; do
  # Each case on fresh copies (links kept), in case one was overwritten.
  rm -rf run && cp -a inputs run && cd run || exit 2
  eval "set -- $args"
  [ "$input" = - ] && input=/dev/null
  "$dotplot" "$@" <"$input" >../stdout 2>../stderr
  status=$?
  problem=""
  [ "$status" = "$expected_status" ] || problem="exit status $status, expected $expected_status"
  if [ "$expected_stderr" = - ]; then
    [ -s ../stderr ] && problem="$problem; standard error: $(head -c 300 ../stderr)"
    head -c 5 ../stdout | grep -q '<?xml' || problem="$problem; no picture on standard output"
  else
    printf '%b\n' "$expected_stderr" | cmp -s - ../stderr || problem="$problem; standard error: $(head -c 300 ../stderr)"
    [ -s ../stdout ] && problem="$problem; something on standard output"
  fi
  [ "$(cksum ./*.fa ./*.paf ./*.gz)" = "$sums" ] || problem="$problem; an input file changed"
  if [ -n "$problem" ]; then
    echo "qarn-dotplot $args: ${problem#; }"
    fail=1
  fi
  cd "$work" || exit 2
done <<<"$cases"

# A file it may not read (root reads every file: the case is moot there).
cp inputs/one.paf locked.paf
chmod 000 locked.paf
if ! [ -r locked.paf ]; then
  "$dotplot" -q locked.paf inputs/one.paf >stdout 2>stderr
  status=$?
  echo 'qarn-dotplot: cannot open FASTA file "locked.paf": Permission denied' | cmp -s - stderr && [ $status = 1 ] ||
    { echo "an unreadable FASTA file: status $status, $(cat stderr)"; fail=1; }
  "$dotplot" locked.paf >stdout 2>stderr
  status=$?
  echo 'qarn-dotplot: cannot open "locked.paf": Permission denied' | cmp -s - stderr && [ $status = 1 ] ||
    { echo "an unreadable alignment file: status $status, $(cat stderr)"; fail=1; }
fi
exit $fail
