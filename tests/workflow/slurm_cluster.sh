#!/usr/bin/env bash
# The workflow through its SLURM profile on a real one-node cluster started
# here (munged, slurmctld and slurmd in a scratch folder, on free ports):
# - on three small genomes its results equal a local run's byte for byte;
# - a job that SLURM ends at its time limit makes the workflow fail with the
#   reason within a minute, and a rerun resumes and completes; so does a
#   job that SLURM kills for its memory;
# - Ctrl-C cancels the submitted jobs and stops the workflow, leaving no lock;
# - no daemon or job process is left behind, whatever happens.
# Needs root (the daemons run as root) and the Debian packages slurmctld,
# slurmd, slurm-client and munge. Arguments: qarn, qarn-dotplot, source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
for peer in snakemake munged mungekey slurmctld slurmd sbatch; do need_peer $peer; done
if [ "$(id -u)" != 0 ]; then
  [ -n "${QARN_REQUIRE_PEERS:-}" ] && { echo "the SLURM cluster test needs root"; exit 1; }
  echo "skipped: the SLURM cluster test needs root"; exit 77
fi
qarn=$(realpath "$1") dotplot=$(realpath "$2") source=$(realpath "$3")
started=$SECONDS

# munged refuses a socket folder that not everyone can enter, and a mktemp
# folder is private: open it (its parents are /tmp or the like).
work=$(mktemp -d)
chmod 755 "$work"
cluster=$work/cluster
mkdir -p "$cluster"/{munge,state,spool}
pids=()  # the daemons
runs=()  # the workflows started in the background
fail=0

# stop SIGNAL PID: sends the signal and gives the process 10 s to end, then
# kills it (and fails).
stop() {
  kill -"$1" "$2" 2>/dev/null || return 0
  for _ in $(seq 40); do kill -0 "$2" 2>/dev/null || break; sleep 0.25; done
  kill -0 "$2" 2>/dev/null && { echo "process $2 ignored SIG$1"; kill -9 "$2"; fail=1; }
  wait "$2" 2>/dev/null
}
# Stops every daemon by its process id, after the jobs: cancelled, and given
# a few seconds to end. Then no process may still use the scratch folder (a
# job step, a job's shell).
stop_cluster() {
  if [ ${#pids[@]} -gt 0 ]; then
    if scancel --quiet --user=root 2>/dev/null; then
      for _ in $(seq 20); do
        [ -z "$(squeue --noheader 2>/dev/null)" ] && break
        sleep 0.5
      done
    fi
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop TERM "${pids[$i]}"; done
    pids=()
  fi
  local left
  left=$(users_of "$work")
  if [ -n "$left" ]; then
    echo "processes left behind:"
    ps -o pid,args -p "$left"
    kill -9 ${left//,/ } 2>/dev/null
    fail=1
  fi
}
# Process ids whose working folder or an open file lies under folder $1.
users_of() {
  find /proc/[0-9]*/cwd /proc/[0-9]*/fd -maxdepth 1 \( -lname "$1" -o -lname "$1/*" \) 2>/dev/null \
    | cut -d / -f 3 | sort -u | grep -vx $$ | paste -s -d ,
}
# interrupt RUN: Ctrl-C for a workflow started in the background (its
# timeout passes SIGINT on to Snakemake, which a background shell ignores).
interrupt() {
  kill -INT $(ps -o pid= --ppid "$1") 2>/dev/null
}
# A workflow still running when the script ends early gets a Ctrl-C first.
finish() {
  local run
  for run in "${runs[@]}"; do interrupt "$run"; stop INT "$run"; done
  stop_cluster
  rm -rf "$work"
  exit $fail
}
trap finish EXIT
trap 'fail=1; exit' INT TERM HUP

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for() {  # wait_for WHAT SECONDS COMMAND...: polls the command until it succeeds.
  local what=$1 tries=$(($2 * 4))
  shift 2
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ $tries -le 0 ]; then
      echo "$what did not come up:"
      tail -n 20 "$cluster"/*.log
      fail=1
      exit
    fi
    sleep 0.25
  done
}

host=$(hostname -s)
# The node offers the machine's cores and at least the memory the profile
# asks of each job (memory is not enforced here).
memory=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
[ "$memory" -ge 4000 ] || memory=4000
export SLURM_CONF=$cluster/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=qarntest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge/munge.socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
AccountingStorageType=accounting_storage/none
# A job above its memory is killed within a second.
JobAcctGatherType=jobacct_gather/linux
JobAcctGatherFrequency=task=1
JobAcctGatherParams=OverMemoryKill
MpiDefault=none
ReturnToService=2
KillWait=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

mungekey --create --keyfile="$cluster/munge/munge.key"
munged --foreground --origin=127.0.0.1 --socket="$cluster/munge/munge.socket" \
  --key-file="$cluster/munge/munge.key" --pid-file="$cluster/munge/munged.pid" \
  --seed-file="$cluster/munge/munged.seed" >"$cluster/munged.log" 2>&1 &
pids+=($!)
wait_for munged 10 munge --socket="$cluster/munge/munge.socket" --no-input
slurmctld -D >>"$cluster/slurmctld.log" 2>&1 &
pids+=($!)
wait_for slurmctld 20 scontrol ping
slurmd -D >>"$cluster/slurmd.log" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo --noheader --format=%T)" = idle ]; }
wait_for slurmd 20 node_idle
echo "cluster up in $((SECONDS - started)) s"

# Snakemake polls the jobs every second on CI (every ten seconds otherwise).
export CI=true
mkdir "$work/genomes"
cp "$source/tests/workflow/fixtures/Chimp_gorilla.fa.gz" "$source/examples/MT-human.fa.gz" \
   "$source/examples/MT-orang.fa" "$work/genomes/"
# A qarn that, while the file "slow" is there, takes far longer than a
# minute on the self comparison of one genome (and leaves the file
# "sleeping" in the run's folder); it runs the real program otherwise.
touch "$work/slow"
cat >"$work/slow-qarn" <<EOF
#!/bin/sh
case "\$*" in
  *MT-human* | *Chimp_gorilla*) ;;
  *MT-orang.fa*) [ -e '$work/slow' ] && touch sleeping && sleep 600 ;;
esac
exec '$qarn' "\$@"
EOF
chmod 755 "$work/slow-qarn"

# workflow RUN QARN SNAKEMAKE-OPTIONS...: the workflow in folder $work/RUN
# (its results in RUN/results) with that qarn program, stopped after
# $limit seconds.
limit=120
workflow() {
  local run=$1 program=$2
  shift 2
  mkdir -p "$work/$run"
  timeout -k 5 $limit snakemake -s "$source/workflow/Snakefile" -d "$work/$run" "$@" \
    --config genomes="$work/genomes" results=results qarn="$program" dotplot="$dotplot" split_bases=20000
}
profile=(--profile "$source/workflow/profiles/slurm")
# same_results RUN: the results of RUN are the local run's byte for byte,
# but for the times in qarn's run reports (logs/).
same_results() {
  local run
  for run in local "$1"; do
    cp -r "$work/$run/results" "$work/$run.compared"
    find "$work/$run.compared/logs" -type f -exec sed -i -E '/time/s/[0-9]+(\.[0-9]+)? s/# s/g' {} +
  done
  diff -r "$work/local.compared" "$work/$1.compared"
  local same=$?
  rm -rf "$work/local.compared" "$work/$1.compared"
  return $same
}

# The local run, the cluster run, the runs whose jobs SLURM ends and the
# one stopped by Ctrl-C, at once.
t0=$SECONDS
workflow local "$qarn" -j 4 >"$work/local.log" 2>&1 &
local_run=$!
runs+=($!)
workflow slurm "$qarn" "${profile[@]}" >"$work/slurm.log" 2>&1 &
slurm_run=$!
runs+=($!)
# SLURM ends the slow job 60 to 90 s after it starts (it looks at the time
# limits every 30 s).
limit=180 workflow ended "$work/slow-qarn" "${profile[@]}" --set-resources align:runtime=1 \
  >"$work/ended.log" 2>&1 &
ended_run=$!
runs+=($!)
# Every qarn job above its memory (Snakemake's own process in the job
# takes more than 20 MB), the slow one for certain.
workflow memory "$work/slow-qarn" "${profile[@]}" --set-resources align:mem_mb=20 >"$work/memory.log" 2>&1 &
memory_run=$!
runs+=($!)
# Ctrl-C while the slow job runs.
limit=60 workflow stopped "$work/slow-qarn" "${profile[@]}" >"$work/stopped.log" 2>&1 &
stopped_run=$!
runs+=($!)

wait $local_run || { tail -n 40 "$work/local.log"; echo "the local run failed"; fail=1; }
wait $slurm_run || { tail -n 40 "$work/slurm.log"; echo "the run on the cluster failed"; fail=1; }
echo "local and cluster runs done after $((SECONDS - t0)) s"
same_results slurm || { echo "the cluster's results differ from the local run's"; fail=1; }

# Ctrl-C cancels the submitted jobs (the profile's cluster-cancel) and stops
# the workflow at once, leaving no lock.
for _ in $(seq 120); do
  [ -e "$work/stopped/sleeping" ] && break
  sleep 0.25
done
interrupt $stopped_run
t1=$SECONDS
wait $stopped_run
echo "Ctrl-C stopped the workflow in $((SECONDS - t1)) s"
submitted=$(sed -n "s/^Submitted job .* external jobid '\([0-9]*\)'.*/\1/p" "$work/stopped.log" | tr '\n' ,)
[ -n "$submitted" ] || { tail -n 40 "$work/stopped.log"; echo "the stopped workflow submitted no job"; fail=1; }
# A cancelled job may stay in the queue a few seconds while its step ends.
for _ in $(seq 40); do
  left=$(squeue --noheader --jobs="${submitted%,}" --format=%i 2>/dev/null)
  [ -z "$left" ] && break
  sleep 0.25
done
[ -z "$left" ] || { echo "after Ctrl-C jobs $left are still queued or running"; fail=1; }
[ -z "$(ls "$work/stopped/.snakemake/locks")" ] || { echo "Ctrl-C left a lock"; fail=1; }

wait $memory_run
status=$?
echo "the run whose jobs exceed their memory ended after $((SECONDS - t0)) s"
if [ $status = 0 ] || [ $status -ge 124 ]; then
  tail -n 40 "$work/memory.log"; echo "the run whose jobs exceed their memory ended with status $status"; fail=1
else
  grep -Eq "SLURM job [0-9]+ ended (FAILED|OUT_OF_MEMORY)" "$work/memory.log" \
    || { tail -n 40 "$work/memory.log"; echo "no job was reported killed for its memory"; fail=1; }
fi

wait $ended_run
status=$?
finished=$(date +%s)
echo "the run with the timed-out job ended after $((SECONDS - t0)) s"
# The end of the last job that SLURM ended.
end=$(scontrol --oneliner show job | sed -n 's/.*JobState=TIMEOUT .*EndTime=\([^ ]*\).*/\1/p' | sort | tail -n 1)
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "the workflow still waited 180 s after it started"; fail=1; exit
elif [ "$status" = 0 ]; then
  echo "the workflow succeeded although SLURM ended one of its jobs"; fail=1
elif [ -z "$end" ]; then
  tail -n 40 "$work/ended.log"; echo "no job reached its time limit"; fail=1
else
  waited=$((finished - $(date -d "$end" +%s)))
  echo "the workflow stopped $waited s after SLURM ended the job"
  [ "$waited" -le 60 ] || { echo "that is more than a minute"; fail=1; }
  grep -q "SLURM job [0-9]* ended TIMEOUT: it reached its time limit" "$work/ended.log" \
    || { tail -n 40 "$work/ended.log"; echo "the workflow's messages do not say that the job reached its time limit"; fail=1; }
fi

# The rerun, with the same program, now quick, does only what is missing:
# the comparisons finished before keep their files, and the results are
# the local run's.
rm "$work/slow"
(cd "$work/ended/results" && find alignments dotplots -type f -printf '%p %T@\n' | sort) >"$work/finished"
t0=$SECONDS
workflow ended "$work/slow-qarn" "${profile[@]}" >"$work/rerun.log" 2>&1 \
  || { tail -n 40 "$work/rerun.log"; echo "the rerun failed"; fail=1; }
echo "the rerun took $((SECONDS - t0)) s"
grep -q . "$work/finished" || { echo "the run with the timed-out job finished no comparison"; fail=1; }
(cd "$work/ended/results" && find alignments dotplots -type f -printf '%p %T@\n' | sort) | comm -13 - "$work/finished" \
  | sed 's/ .*/: made again by the rerun/' | grep . && fail=1
same_results ended || { echo "the results of the rerun differ from the local run's"; fail=1; }
exit $fail
