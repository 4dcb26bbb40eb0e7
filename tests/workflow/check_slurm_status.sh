#!/usr/bin/env bash
# The SLURM profile's status command against stand-ins for sacct and
# scontrol that answer as SLURM 22.05 does: the accounting first, the
# controller where there is none (or no record yet), and the answer
# Snakemake needs in each case. The real cluster run is slurm_cluster.sh.
# Argument: source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer python3
status=$1/workflow/profiles/slurm/status.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# The stand-ins print $SACCT / $SCONTROL, or fail with $SACCT_ERROR /
# $SCONTROL_ERROR on standard error; each logs its arguments.
for tool in sacct scontrol; do
  upper=$(echo $tool | tr a-z A-Z)
  cat >"$work/$tool" <<EOF
#!/bin/sh
echo "\$*" >>"$work/$tool.calls"
if [ -n "\${${upper}_ERROR:-}" ]; then echo "\$${upper}_ERROR" >&2; exit 1; fi
printf '%s' "\$${upper}"
EOF
  chmod 755 "$work/$tool"
done

no_accounting="Slurm accounting storage is disabled"
controller() { echo "JobId=7 JobName=qarn-align JobState=$1 Reason=$2 Dependency=(null)"; }
# Columns: answer, sacct's output or error (!), scontrol's output or error (!),
# the message expected on standard error (a part of it).
cases=(
  "running|PENDING\n||"
  "running|RUNNING\n||"
  "success|COMPLETED\n||"
  "failed|CANCELLED by 0\n||SLURM job 7 ended CANCELLED: it was cancelled"
  "failed|OUT_OF_MEMORY\n||ended OUT_OF_MEMORY: it ran out of memory"
  "failed|FAILED\n||ended FAILED: its script ended with a non-zero status or was killed"
  "failed|!$no_accounting|$(controller TIMEOUT TimeLimit)|ended TIMEOUT: it reached its time limit (raise the rule's runtime) (reason: TimeLimit)"
  "running|!$no_accounting|$(controller COMPLETING None)|"
  "success|!$no_accounting|$(controller COMPLETED None)|"
  "running||$(controller PENDING Priority)|"
  "failed||!slurm_load_jobs error: Invalid job id specified|neither the accounting nor the controller knows it"
  "running|!$no_accounting|!slurm_load_jobs error: Unable to contact slurm controller (connect failure)|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r want sacct scontrol message <<<"$case"
  unset SACCT SACCT_ERROR SCONTROL SCONTROL_ERROR
  case $sacct in !*) export SACCT_ERROR=${sacct#!} ;; *) export SACCT=$(printf "$sacct") ;; esac
  case $scontrol in !*) export SCONTROL_ERROR=${scontrol#!} ;; *) export SCONTROL=$scontrol ;; esac
  got=$(PATH="$work:$PATH" "$status" 7 2>"$work/err")
  status_code=$?
  if [ "$got" != "$want" ] || [ $status_code != 0 ]; then
    echo "sacct '$sacct', scontrol '$scontrol': printed '$got' (status $status_code), expected '$want'"; fail=1
  fi
  if [ -n "$message" ]; then
    grep -qF "$message" "$work/err" || { echo "sacct '$sacct', scontrol '$scontrol': message '$(cat "$work/err")'"; fail=1; }
  elif [ -s "$work/err" ]; then
    echo "sacct '$sacct', scontrol '$scontrol': unexpected message '$(cat "$work/err")'"; fail=1
  fi
done

# The job of a federation ("ID;CLUSTER", as sbatch --parsable prints it) is
# looked up on its cluster; one call per tool.
rm -f "$work"/*.calls
unset SACCT SACCT_ERROR SCONTROL SCONTROL_ERROR
export SACCT_ERROR=$no_accounting SCONTROL=$(controller RUNNING None)
[ "$(PATH="$work:$PATH" "$status" '12;east')" = running ] || { echo "12;east is not running"; fail=1; }
grep -q -- "--clusters east .*--jobs 12\|--jobs 12 .*--clusters east" "$work/sacct.calls" \
  || { echo "sacct was called as: $(cat "$work/sacct.calls")"; fail=1; }
grep -q -- "--clusters east .*show job 12$" "$work/scontrol.calls" \
  || { echo "scontrol was called as: $(cat "$work/scontrol.calls")"; fail=1; }
exit $fail
